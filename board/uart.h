// The transmit side of a 16550, which takes its time over each byte.
#pragma once

#include <cstdint>
#include <string>

struct Uart {
    static constexpr uint32_t HOLDING_REGISTER = 0xb8020000;
    static constexpr uint32_t LINE_STATUS = 0xb8020014;

    unsigned polls_per_byte = 2; // how many status reads find it busy after a store
    unsigned polls_left = 2;     // the boot monitor's last byte is still going out
    uint32_t busy_status = 0x00;
    uint32_t ready_status = 0x60; // holding register empty, transmitter empty
    std::string sent;

    bool busy() const { return polls_left > 0; }

    uint32_t read_status()
    {
        if (!busy())
            return ready_status;
        polls_left--;
        return busy_status;
    }

    void send(uint32_t word)
    {
        sent += static_cast<char>(word);
        polls_left = polls_per_byte;
    }
};
