// The board's memory: 64 MiB at physical 0, full of junk at power-on.
#pragma once

#include <cstdint>
#include <span>

constexpr uint32_t KSEG0 = 0x80000000; // the cached window onto physical memory

constexpr uint32_t physical(uint32_t address)
{
    return address & 0x1fffffff;
}

class Ram
{
public:
    static constexpr uint32_t SIZE = 64 << 20;

    Ram();
    ~Ram();
    Ram(const Ram &) = delete;
    Ram &operator=(const Ram &) = delete;

    // Addresses are in that window or in the uncached one above it.
    static bool holds(uint32_t address) { return address >> 30 == 2 && physical(address) < SIZE; }

    // Both throw unless all of the range is RAM.
    std::span<uint8_t> bytes(uint32_t address, size_t size);
    void write(uint32_t address, std::span<const uint8_t> data);

    uint32_t word(uint32_t address) const;

private:
    uint8_t *memory;
};
