// The serial console, as the rest of the loader sees it.
#pragma once

#include <stdint.h>

// The longest literal run or converted field that can be printed. A longer one stops the machine.
constexpr int32_t FIELD_BUFFER_SIZE = 256;

extern "C" {

// Where formatted text goes: an opaque word, then bytes and their count. No NUL ends them.
using OutputSink = void(uint32_t arg, const char *data, int32_t length);

// Prints `format`. Every argument is one 32-bit word, and a directive is, in this order only,
//
//     % [l] [-] [0] [width] [.digits] conversion
//
//     d D  signed     o O  octal     x X  hexadecimal    c  character
//     u U  unsigned   b    binary                        s  string
//
// "l" and the precision have no effect. Any other conversion prints as itself and takes no word.
void console_printf(const char *format, ...);

// The same, with the argument words lying one after another in memory.
void lp_Print(const char *format, const uint32_t *args);
}
