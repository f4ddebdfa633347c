// The few MIPS32 instructions that the board and its users look out for.
#pragma once

#include <cstdint>

struct Instruction {
    uint32_t address;
    uint32_t word;

    uint32_t rs() const { return word >> 21 & 31; }
    uint32_t rt() const { return word >> 16 & 31; }
    uint32_t rd() const { return word >> 11 & 31; }
    int16_t offset() const { return static_cast<int16_t>(word); }

    bool is_cache() const { return word >> 26 == 0x2f; } // operation rt, at rs + offset
    bool is_mfc0() const { return word >> 21 == 0x200; } // rt from coprocessor register rd
    bool is_mtc0() const { return word >> 21 == 0x204; } // rt to coprocessor register rd
    bool is_sync() const { return word == 0x0000000f; }
    bool is_ehb() const { return word == 0x000000c0; }

    bool branches_to_itself() const
    {
        const uint32_t b = 0x1000ffff;
        const uint32_t j = 0x08000000 | (address & 0x0fffffff) >> 2;
        return word == b || word == j;
    }
};
