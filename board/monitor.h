// The board's boot monitor: it loads one segment, sets a0 to a3 and jumps. It does nothing else,
// because a loader may rely on nothing else.
#pragma once

#include "board/board.h"
#include "image/file.h"

#include <array>

using BootArgs = std::array<uint32_t, 4>;

// Easy to tell apart, and nothing that Linux would take for a pointer.
constexpr BootArgs DEFAULT_BOOT_ARGS = {0x11111111, 0x22222222, 0x33333333, 0x44444444};

struct Segment {
    uint32_t address; // change it to have the segment loaded elsewhere
    uint32_t entry_offset;
    Bytes bytes;
};

// Throws if the file is not a big-endian MIPS executable with exactly one segment.
Segment read_boot_image(const std::string &path);

Outcome boot(Board &board, const Segment &segment, const BootArgs &boot_args = DEFAULT_BOOT_ARGS);
