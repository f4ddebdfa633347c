// The memory map. Assembly, the linker script and the host tools read it too, hence the macros.
//
//   KERNEL_LOAD_ADDR      the boot image as loaded; later the kernel, decoded over it
//   LOADER_LINK_ADDR      the loader's copy of itself: code, then strings
//   PAYLOAD_STREAM_START  the packed kernel, up to LOADER_IMAGE_END
//   BSS_START             the globals, up to BSS_END; then the stack
//   STACK_TOP             prob_workspace, the decoder's probabilities, from here upward
//
// The first two are chosen here. The rest follow from the sizes, in image/loader.ld.
#pragma once

#define KERNEL_LOAD_ADDR 0x80060000
#define LOADER_LINK_ADDR 0x81800000

// The room below the running loader, which the boot image and the kernel must each fit in.
#define KERNEL_REGION_SIZE (LOADER_LINK_ADDR - KERNEL_LOAD_ADDR)

#define GLOBALS_SIZE 32
#define STACK_SIZE 8192

#ifdef __cplusplus
#include <stdint.h>

extern const uint8_t PAYLOAD_STREAM_START[];
extern const uint8_t LOADER_IMAGE_END[];
extern uint32_t prob_workspace[];
#endif
