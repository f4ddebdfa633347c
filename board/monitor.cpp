/*
 * Turns an ELF boot image into a Segment and starts a board on it. read_boot_image checks the file
 * step by step, each check making the next read meaningful, and keeps the entry point as an
 * offset. boot adds that offset to the segment's address again, so a segment whose address was
 * changed still starts at the same instruction.
 */
#include "board/monitor.h"

#include <algorithm>
#include <cstddef>
#include <elf.h>
#include <stdexcept>

static uint32_t big_endian(std::span<const uint8_t> bytes)
{
    uint32_t value = 0;
    for (uint8_t byte : bytes)
        value = value << 8 | byte;
    return value;
}

Segment read_boot_image(const std::string &path)
{
    const Bytes file = read_file(path);
    const auto require = [&](bool holds, const char *otherwise) {
        if (!holds)
            throw std::runtime_error(path + ": " + otherwise);
    };
    const auto part = [&](size_t offset, size_t size) {
        // subspan does not check its range, so this must come first.
        require(offset + size <= file.size(), "the file is cut short");
        return std::span(file).subspan(offset, size);
    };
    const auto half = [&](size_t offset) { return big_endian(part(offset, 2)); };
    const auto word = [&](size_t offset) { return big_endian(part(offset, 4)); };

    // The size is tested first, so that the magic, class and byte order can be indexed.
    require(file.size() >= EI_NIDENT && std::equal(&file[0], &file[SELFMAG], ELFMAG),
            "not an ELF file");
    require(file[EI_CLASS] == ELFCLASS32 && file[EI_DATA] == ELFDATA2MSB,
            "not a 32-bit big-endian ELF file");
    require(half(offsetof(Elf32_Ehdr, e_type)) == ET_EXEC &&
                half(offsetof(Elf32_Ehdr, e_machine)) == EM_MIPS,
            "not a MIPS executable");

    const size_t header = word(offsetof(Elf32_Ehdr, e_phoff));
    require(half(offsetof(Elf32_Ehdr, e_phnum)) == 1 &&
                word(header + offsetof(Elf32_Phdr, p_type)) == PT_LOAD,
            "a boot image has exactly one segment, a loadable one");

    const uint32_t address = word(header + offsetof(Elf32_Phdr, p_paddr));
    const uint32_t size = word(header + offsetof(Elf32_Phdr, p_filesz));
    const auto bytes = part(word(header + offsetof(Elf32_Phdr, p_offset)), size);
    // Unsigned, so an entry below the segment wraps round and fails the same test: 0x8005fffc -
    // 0x80060000 is 0xfffffffc. An empty segment fails too.
    const uint32_t entry_offset = word(offsetof(Elf32_Ehdr, e_entry)) - address;
    require(entry_offset < size, "the entry point lies outside the segment");
    return {address, entry_offset, Bytes(bytes.begin(), bytes.end())};
}

Outcome boot(Board &board, const Segment &segment, const BootArgs &boot_args)
{
    // Throws if the segment does not lie wholly in RAM, before any register is set.
    board.ram.write(segment.address, segment.bytes);
    for (uint32_t i = 0; i < boot_args.size(); i++)
        board.set(A0 + i, boot_args[i]);
    return board.run(segment.address + segment.entry_offset);
}
