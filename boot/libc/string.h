// All that the LZMA decoder asks of a C library. The loader has no other.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void *memcpy(void *destination, const void *source, size_t count);

#ifdef __cplusplus
}
#endif
