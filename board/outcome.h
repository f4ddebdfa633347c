// How a run on the board ended. Every run ends in one of these ways; none hangs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

enum class End {
    kernel_entered,
    halted,       // in a branch to itself, or waiting for an interrupt
    stray_access, // to an address where the board has nothing
    exception,    // of the processor
    uart_misuse,  // a store while busy, or an access of the wrong width
    incoherent,   // code that a processor with caches might not have seen
    budget_spent, // none of the others came in time
};

struct Outcome {
    End end;
    uint32_t address; // of the access or the cache line at fault; otherwise of the instruction
    std::string text; // the same, in words
};

inline std::string hex(uint32_t word)
{
    char text[sizeof "0x12345678"];
    std::snprintf(text, sizeof text, "0x%08x", word);
    return text;
}
