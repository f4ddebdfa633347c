// From the loader image to the boot image.
#pragma once

#include "image/file.h"

// A big-endian ELF32 executable whose one segment is `loader`, loaded and entered at
// KERNEL_LOAD_ADDR.
Bytes wrap_loader(const Bytes &loader);
