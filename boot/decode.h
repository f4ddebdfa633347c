// The one decoding run, from the payload stream straight into the kernel's final place.
#pragma once

enum class DecodeVerdict { success, data_error };

// Follows an accepted header. Writes kernel_size bytes at KERNEL_LOAD_ADDR, or fewer if an end
// marker comes first. It is a data error if the input runs out or a match reaches back before the
// first byte; nothing else is. The bytes may still be in the data cache afterwards.
extern "C" DecodeVerdict decode_kernel();
