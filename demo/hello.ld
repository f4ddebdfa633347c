/* What the loader asks of any kernel: linked for KERNEL_LOAD_ADDR, entered at its first byte. */
#include "boot/memory_map.h"

ENTRY(kernel_entry)

SECTIONS
{
    . = KERNEL_LOAD_ADDR;
    .text : { *(.text.entry) *(.text .text.* .rodata .rodata.*) }
    /DISCARD/ : { *(.MIPS.abiflags .reginfo) }
}
