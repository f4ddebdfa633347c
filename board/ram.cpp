/*
 * Provides the board's RAM as a private mapping of one shared junk file, and checks addresses
 * before turning them into host pointers. Bytes are kept in the board's big-endian order, and word
 * converts them for the host.
 */
#include "board/ram.h"

#include "board/outcome.h"

#include <algorithm>
#include <cstring>
#include <endian.h>
#include <random>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{

// The junk is made once and each board maps it copy-on-write, since tests make hundreds of boards.
int make_junk_file()
{
    // This is 1 MiB, written 64 times to fill the RAM, so the junk repeats at every MiB.
    std::vector<uint32_t> junk(1 << 18);
    std::ranges::generate(junk, std::mt19937());
    const auto block = std::as_bytes(std::span(junk));

    const int file = memfd_create("junk", MFD_CLOEXEC);
    for (size_t size = 0; size < Ram::SIZE; size += block.size()) {
        // Also catches a failed memfd_create, since writing to descriptor -1 fails.
        if (write(file, block.data(), block.size()) != std::ssize(block))
            throw std::runtime_error("cannot fill the board's RAM");
    }
    return file;
}

} // namespace

Ram::Ram()
{
    // Stays open for the life of the process, because later boards map it again.
    static const int junk = make_junk_file();
    void *mapping = mmap(nullptr, SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE, junk, 0);
    if (mapping == MAP_FAILED)
        throw std::runtime_error("cannot map the board's RAM");
    memory = static_cast<uint8_t *>(mapping);
}

Ram::~Ram()
{
    munmap(memory, SIZE);
}

std::span<uint8_t> Ram::bytes(uint32_t address, size_t size)
{
    // Subtracting cannot wrap once holds has passed. At 0x83fffff0, 16 bytes fit and 17 throw.
    if (!holds(address) || size > SIZE - physical(address))
        throw std::runtime_error(std::to_string(size) + " bytes at " + hex(address) +
                                 " do not lie in the board's RAM");
    return {memory + physical(address), size};
}

void Ram::write(uint32_t address, std::span<const uint8_t> data)
{
    std::ranges::copy(data, bytes(address, data.size()).begin());
}

uint32_t Ram::word(uint32_t address) const
{
    if (!holds(address) || address % 4 != 0)
        throw std::runtime_error("no word of RAM at " + hex(address));
    uint32_t word;
    std::memcpy(&word, memory + physical(address), sizeof word);
    return be32toh(word);
}
