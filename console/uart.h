// The transmit side of the SoC's 16550-compatible UART. The boot monitor has set speed and framing.
#pragma once

#include "console/console.h"

// In the uncached window, so that every poll reaches the device.
constexpr uint32_t UART_BASE = 0xb8020000;

extern "C" {

// Sends bits 7 to 0 of `ch`, and returns once they have left the holding register.
void uart_put_char(uint32_t ch);

// Sends the bytes, with a CR after each LF. A NUL on its own marks the end of an output and is
// not sent.
OutputSink console_write;
}
