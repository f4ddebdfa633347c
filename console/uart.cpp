#include "console/uart.h"

namespace
{

constexpr uint32_t UART_THR = 0x00;      // transmit holding register
constexpr uint32_t UART_LSR = 0x14;      // line status register
constexpr uint32_t UART_LSR_THRE = 0x20; // the holding register is empty

volatile uint32_t &uart_register(uint32_t offset)
{
    return *reinterpret_cast<volatile uint32_t *>(UART_BASE + offset);
}

void wait_until_empty()
{
    while ((uart_register(UART_LSR) & UART_LSR_THRE) == 0) {
    }
}

} // namespace

void uart_put_char(uint32_t ch)
{
    wait_until_empty();
    uart_register(UART_THR) = ch;
    // What runs next may be a halt, or a kernel that resets the UART: leave nothing waiting.
    wait_until_empty();
}

void console_write(uint32_t /*arg*/, const char *data, int32_t length)
{
    if (length == 1 && data[0] == '\0')
        return;

    for (int32_t i = 0; i < length; i++) {
        uart_put_char(static_cast<uint8_t>(data[i]));
        if (data[i] == '\n')
            uart_put_char('\r');
    }
}
