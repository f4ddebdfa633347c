// The first instructions: set the processor up, move the loader to its link address, enter it.
//
// This runs wherever the boot monitor put the image, with no stack, so it branches only relative
// to the program counter. It writes t0 to t3, ra and sp; a0 to a3 and all else pass through.
#include "boot/cpu.h"
#include "boot/memory_map.h"

#define cursor $t0
#define end    $t1
#define source $t2
#define word   $t3

#define STATUS_CLEARED (STATUS_IE | STATUS_EXL | STATUS_ERL | STATUS_KSU)

        .set    noreorder               // An indented instruction is in a delay slot.
        .set    noat
        .section .text.entry, "ax"
        .globl  startup
        .type   startup, @function
startup:
        // Whatever the boot monitor left armed must not fire: the loader has no handlers.
        mtc0    $zero, CP0_WATCHLO
        mtc0    $zero, CP0_WATCHHI
        mtc0    $zero, CP0_CAUSE

        mfc0    word, CP0_STATUS
        li      $t0, STATUS_CU0 | STATUS_CLEARED
        or      word, $t0
        xori    word, STATUS_CLEARED
        mtc0    word, CP0_STATUS
        ehb

        mfc0    word, CP0_CONFIG
        ori     word, CONFIG_K0
        xori    word, CONFIG_K0 ^ CONFIG_K0_WRITE_BACK
        mtc0    word, CP0_CONFIG
        nop

        mtc0    $zero, CP0_COUNT
        mtc0    $zero, CP0_COMPARE      // also clears a pending timer interrupt
        ehb

        // How far from the link address are we? The branch leaves the run address in ra.
        bal     .Lprobe
         nop
.Lprobe:
        la      $t0, .Lprobe
        subu    source, $ra, $t0
        beqz    source, .Lin_place
         nop

        // Copy the whole image, stream included: the kernel will be decoded over the original.
        li      cursor, LOADER_LINK_ADDR
        la      end, BSS_START
        addu    source, cursor
1:      lw      word, 0(source)
        sw      word, 0(cursor)
        addiu   cursor, 4
        sltu    word, cursor, end
        bnez    word, 1b
         addiu  source, 4

        // The copy is still in the data cache, where instruction fetch does not look.
        // The link has put both bounds on line boundaries.
        li      cursor, LOADER_LINK_ADDR
1:      beq     cursor, end, 2f
         nop
        cache   HIT_WRITEBACK_INV_D, 0(cursor)
        cache   HIT_INVALIDATE_I, 0(cursor)
        b       1b
         addiu  cursor, CACHE_LINE_SIZE
2:      sync

.Lin_place:
        la      cursor, BSS_START
        la      end, BSS_END
1:      addiu   cursor, 4
        bne     cursor, end, 1b
         sw     $zero, -4(cursor)

        // An absolute jump: from here on it is the copy that runs.
        la      $sp, STACK_TOP - ARGUMENT_AREA_SIZE
        la      $t0, boot_main
        jr      $t0
         nop
        .size   startup, . - startup
