// The emulator has no caches, so code that forgot them would run here and die on a real board.
// This keeps the books for the worst caches that a board could have: the data cache never writes
// a line back unasked, and the instruction cache may hold an old copy of any line.
#pragma once

#include <cstdint>
#include <vector>

class Caches
{
public:
    static constexpr uint32_t LINE_SIZE = 32;
    static constexpr uint32_t HIT_INVALIDATE_I_OP = 0x10;
    static constexpr uint32_t HIT_WRITEBACK_INV_D_OP = 0x15;

    enum class Line : uint8_t {
        coherent,
        dirty, // newer in the data cache than in memory
        stale, // right in memory, but perhaps old in the instruction cache
    };

    explicit Caches(uint32_t ram_size) : lines(ram_size / LINE_SIZE, Line::coherent) {}

    // Addresses are physical.
    Line state(uint32_t address) const { return lines[address / LINE_SIZE]; }

    void store(uint32_t address) { lines[address / LINE_SIZE] = Line::dirty; }

    // Invalidating ahead of the write-back is no use: a prefetch may bring the old line in again.
    void operate(uint32_t operation, uint32_t address)
    {
        Line &line = lines[address / LINE_SIZE];
        if (operation == HIT_WRITEBACK_INV_D_OP && line == Line::dirty)
            line = Line::stale;
        else if (operation == HIT_INVALIDATE_I_OP && line == Line::stale)
            line = Line::coherent;
    }

private:
    std::vector<Line> lines;
};
