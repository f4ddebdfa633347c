// The little of MIPS32r2 that the loader needs, for assembly and C++ alike.
#pragma once

// Coprocessor-0 registers, all at select 0.
#define CP0_COUNT $9
#define CP0_COMPARE $11
#define CP0_STATUS $12
#define CP0_CAUSE $13
#define CP0_CONFIG $16
#define CP0_WATCHLO $18
#define CP0_WATCHHI $19

#define STATUS_IE 0x01        // interrupts enabled
#define STATUS_EXL 0x02       // exception level
#define STATUS_ERL 0x04       // error level
#define STATUS_KSU 0x18       // mode; 0 is kernel mode
#define STATUS_CU0 0x10000000 // coprocessor 0 usable

#define CONFIG_K0 0x7            // how the KSEG0 window is cached
#define CONFIG_K0_WRITE_BACK 0x3 // cacheable, write-back

// Operations of the `cache` instruction. Both go by address, so the caches' sizes do not matter.
#define HIT_INVALIDATE_I 0x10
#define HIT_WRITEBACK_INV_D 0x15
#define CACHE_LINE_SIZE 32

// In the o32 ABI a caller leaves four words at sp, where the callee may save a0 to a3.
#define ARGUMENT_AREA_SIZE 16
