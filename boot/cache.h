// Turning bytes that were stored as data into instructions that can be fetched.
#pragma once

#include "boot/cpu.h"

#include <stdint.h>

template <uint32_t Operation> inline void cache_operation(uint32_t address)
{
    asm volatile("cache %0, 0(%1)" : : "n"(Operation), "r"(address) : "memory");
}

constexpr uint32_t cache_line_of(uint32_t address)
{
    return address - address % CACHE_LINE_SIZE;
}

// Covers every line that holds one of the `size` bytes, of which there is at least one. The data
// cache comes first, or the instruction cache could be refilled from memory that is still old.
inline void cache_make_coherent(uint32_t start, uint32_t size)
{
    const uint32_t last = cache_line_of(start + size - 1);
    for (uint32_t line = cache_line_of(start);; line += CACHE_LINE_SIZE) {
        cache_operation<HIT_WRITEBACK_INV_D>(line);
        cache_operation<HIT_INVALIDATE_I>(line);
        if (line == last)
            break;
    }
}
