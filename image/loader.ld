/* The loader image, and the memory above it. The C preprocessor reads this first. */
#include "boot/cpu.h"
#include "boot/memory_map.h"

ENTRY(startup)

SECTIONS
{
    . = LOADER_LINK_ADDR;

    .text : {
        KEEP(*(.text.entry))
        *(.text .text.*)
    }

    /* Each string starts on a word, and NULs fill the gaps. */
    .rodata : SUBALIGN(4) {
        *(.rodata.MSG_END_OF_OUTPUT)
        *(.rodata.MSG_FATAL)
        *(.rodata.MSG_BANNER)
        *(.rodata.MSG_NOTICE)
        *(.rodata.MSG_BAD_PROPERTIES)
        *(.rodata.MSG_HALTED)
        *(.rodata.MSG_DECOMPRESSING)
        *(.rodata.MSG_DONE)
        *(.rodata.MSG_FAILED)
        *(.rodata.MSG_DATA_ERROR)
        *(.rodata.MSG_STARTING)
        . = ALIGN(4);
    }

    .payload : {
        PAYLOAD_STREAM_START = .;
        KEEP(*(.payload))
        LOADER_IMAGE_END = .;
    }

    /* On a line boundary, so that startup's cache walk, which stops here, covers the whole copy. */
    .bss ALIGN(CACHE_LINE_SIZE) (NOLOAD) : {
        BSS_START = .;
        *(.bss .bss.* COMMON)
        BSS_END = .;
    }

    STACK_TOP = BSS_END + STACK_SIZE;
    prob_workspace = STACK_TOP;

    /* These exist only to be found empty. */
    .other_rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.* .sdata .sdata.* .sbss .sbss.* .got) }
    .constructors : { KEEP(*(.init_array* .ctors*)) }

    /DISCARD/ : { *(.MIPS.abiflags .reginfo .pdr .eh_frame .note.*) }
}

ASSERT(startup == LOADER_LINK_ADDR, "startup must be the image's first byte")
ASSERT(SIZEOF(.other_rodata) == 0, "the only read-only data are the strings listed in loader.ld")
ASSERT(SIZEOF(.data) == 0, "the loader can have no initialised, small or PIC data")
ASSERT(SIZEOF(.constructors) == 0, "nothing would run a global constructor")
ASSERT(BSS_END - BSS_START == GLOBALS_SIZE, "the globals do not take exactly GLOBALS_SIZE bytes")
ASSERT(ADDR(.rodata) == ADDR(.text) + SIZEOF(.text) &&
       PAYLOAD_STREAM_START == ADDR(.rodata) + SIZEOF(.rodata),
       "something lies between the code, the strings and the stream")

ASSERT(KERNEL_LOAD_ADDR % CACHE_LINE_SIZE == 0 && LOADER_LINK_ADDR % CACHE_LINE_SIZE == 0,
       "KERNEL_LOAD_ADDR and LOADER_LINK_ADDR must be multiples of CACHE_LINE_SIZE")
ASSERT(KERNEL_LOAD_ADDR < LOADER_LINK_ADDR, "the loader must be linked above the kernel")
ASSERT(BSS_START - LOADER_LINK_ADDR <= KERNEL_REGION_SIZE,
       "the image is over the copy limit: as loaded, it would overlap its own copy")
