// boot_main(a0, a1, a2, a3): keep the boot monitor's registers, run the boot, enter the kernel.
//
// The kernel finds a0 to a3, s0 to s7, fp, ra and sp as they were on entry here, and its own
// address in t9. gp, k0 and k1 are never touched. C++ could do this only as a tail call, which no
// compiler promises, so the frame is written out and the steps between are in flow.cpp.
#include "boot/cpu.h"

#define boot_args       $a0, $a1, $a2, $a3
#define SAVED_REGISTERS $s0, $s1, $s2, $s3, $s4, $s5, $s6, $s7, $fp, $ra
#define FRAME_SIZE      (ARGUMENT_AREA_SIZE + 14 * 4)

        // Applies a load or a store to each kept register and its slot in the frame.
        .macro  for_each_kept instruction
        .set    .Lslot, ARGUMENT_AREA_SIZE
        .irp    register, boot_args, SAVED_REGISTERS
        \instruction \register, .Lslot($sp)
        .set    .Lslot, .Lslot + 4
        .endr
        .endm

        .set    noreorder               // An indented instruction is in a delay slot.
        .section .text.boot_main, "ax"
        .globl  boot_main
        .type   boot_main, @function
boot_main:
        addiu   $sp, -FRAME_SIZE
        for_each_kept sw

        jal     boot_flow
         nop
        move    $t9, $v0

        for_each_kept lw
        jr      $t9
         addiu  $sp, FRAME_SIZE
        .size   boot_main, . - boot_main
