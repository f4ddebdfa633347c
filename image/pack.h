// From a kernel to its payload stream. boot/stream.h describes the format.
#pragma once

#include "image/file.h"

constexpr size_t STREAM_HEADER_SIZE = 13;

// The header gives the kernel's exact size, so the data end without an end marker.
Bytes pack_kernel(const Bytes &kernel);
