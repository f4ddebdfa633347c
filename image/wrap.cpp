// The file is: ELF header, program header, zeros, the loader image, .symtab, .strtab, .shstrtab,
// the section headers. It is written by hand so that no field depends on a linker's version.
#include "image/wrap.h"

#include "boot/memory_map.h"

#include <elf.h>
#include <initializer_list>
#include <string_view>

namespace
{

using namespace std::string_view_literals;

constexpr uint32_t SEGMENT_OFFSET = 0x1000; // and its alignment
constexpr uint32_t SYMBOL_COUNT = 6;
constexpr uint32_t FIRST_GLOBAL_SYMBOL = 2;

enum SectionIndex : uint32_t { TEXT = 1, SYMTAB, STRTAB, SHSTRTAB, SECTION_COUNT };

constexpr auto SECTION_NAMES = "\0.symtab\0.strtab\0.shstrtab\0.text\0"sv;
constexpr auto SYMBOL_NAMES = "\0startup\0_binary_loader_bin_size\0_binary_loader_bin_start\0"
                              "_binary_loader_bin_end\0"sv;

// Where each piece lies in the file.
struct Layout {
    uint32_t image_size;
    uint32_t symtab = round_up_to_word(SEGMENT_OFFSET + image_size);
    uint32_t strtab = symtab + SYMBOL_COUNT * sizeof(Elf32_Sym);
    uint32_t shstrtab = strtab + SYMBOL_NAMES.size();
    uint32_t section_headers = round_up_to_word(shstrtab + SECTION_NAMES.size());

    static uint32_t round_up_to_word(uint32_t offset) { return (offset + 3) / 4 * 4; }
};

// Appends big-endian fields that are each as wide as `Field`.
template <typename Field> void put(Bytes &file, std::initializer_list<size_t> values)
{
    for (size_t value : values) {
        for (int shift = 8 * (sizeof(Field) - 1); shift >= 0; shift -= 8)
            file.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void put_at(Bytes &file, uint32_t offset, const auto &bytes)
{
    file.resize(offset);
    file.insert(file.end(), bytes.begin(), bytes.end());
}

void put_elf_header(Bytes &file, const Layout &at)
{
    put<uint8_t>(file, {ELFMAG0, ELFMAG1, ELFMAG2, ELFMAG3, ELFCLASS32, ELFDATA2MSB, EV_CURRENT});
    file.resize(EI_NIDENT);
    put<Elf32_Half>(file, {ET_EXEC, EM_MIPS});
    put<Elf32_Word>(file, {EV_CURRENT, /*entry*/ KERNEL_LOAD_ADDR});
    put<Elf32_Word>(file, {/*program header*/ sizeof(Elf32_Ehdr), at.section_headers, /*flags*/ 0});
    put<Elf32_Half>(file, {sizeof(Elf32_Ehdr), sizeof(Elf32_Phdr), /*segments*/ 1});
    put<Elf32_Half>(file, {sizeof(Elf32_Shdr), SECTION_COUNT, SHSTRTAB});
}

void put_program_header(Bytes &file, const Layout &at)
{
    put<Elf32_Word>(file, {PT_LOAD, SEGMENT_OFFSET});
    put<Elf32_Word>(file, {KERNEL_LOAD_ADDR, KERNEL_LOAD_ADDR}); // virtual, physical
    put<Elf32_Word>(file, {at.image_size, at.image_size});       // in the file, in memory
    put<Elf32_Word>(file, {PF_R | PF_X, /*alignment*/ SEGMENT_OFFSET});
}

void put_symbols(Bytes &file, const Layout &at)
{
    const auto symbol = [&](std::string_view name, uint32_t value, uint8_t info, uint32_t section) {
        put<Elf32_Word>(file, {SYMBOL_NAMES.find(name), value, /*size*/ 0});
        put<uint8_t>(file, {info, STV_DEFAULT});
        put<Elf32_Half>(file, {section});
    };
    constexpr uint8_t global = ELF32_ST_INFO(STB_GLOBAL, STT_NOTYPE);

    file.resize(at.symtab + sizeof(Elf32_Sym)); // entry 0 is all zeros
    symbol("", KERNEL_LOAD_ADDR, ELF32_ST_INFO(STB_LOCAL, STT_SECTION), TEXT);
    symbol("startup", KERNEL_LOAD_ADDR, global, TEXT);
    symbol("_binary_loader_bin_size", at.image_size, global, SHN_ABS);
    symbol("_binary_loader_bin_start", KERNEL_LOAD_ADDR, global, TEXT);
    symbol("_binary_loader_bin_end", KERNEL_LOAD_ADDR + at.image_size, global, TEXT);
}

void put_section_headers(Bytes &file, const Layout &at)
{
    const auto section = [&](std::string_view name, const Elf32_Shdr &s) {
        put<Elf32_Word>(file,
                        {SECTION_NAMES.find(name), s.sh_type, s.sh_flags, s.sh_addr, s.sh_offset,
                         s.sh_size, s.sh_link, s.sh_info, s.sh_addralign, s.sh_entsize});
    };

    file.resize(at.section_headers + sizeof(Elf32_Shdr)); // entry 0 is all zeros
    section(".text", {.sh_type = SHT_PROGBITS,
                      .sh_flags = SHF_ALLOC | SHF_EXECINSTR,
                      .sh_addr = KERNEL_LOAD_ADDR,
                      .sh_offset = SEGMENT_OFFSET,
                      .sh_size = at.image_size,
                      .sh_addralign = 1});
    section(".symtab", {.sh_type = SHT_SYMTAB,
                        .sh_offset = at.symtab,
                        .sh_size = at.strtab - at.symtab,
                        .sh_link = STRTAB,
                        .sh_info = FIRST_GLOBAL_SYMBOL,
                        .sh_addralign = 4,
                        .sh_entsize = sizeof(Elf32_Sym)});
    section(".strtab", {.sh_type = SHT_STRTAB,
                        .sh_offset = at.strtab,
                        .sh_size = SYMBOL_NAMES.size(),
                        .sh_addralign = 1});
    section(".shstrtab", {.sh_type = SHT_STRTAB,
                          .sh_offset = at.shstrtab,
                          .sh_size = SECTION_NAMES.size(),
                          .sh_addralign = 1});
}

} // namespace

Bytes wrap_loader(const Bytes &loader)
{
    const Layout at{static_cast<uint32_t>(loader.size())};
    Bytes file;
    put_elf_header(file, at);
    put_program_header(file, at);
    put_at(file, SEGMENT_OFFSET, loader);
    put_symbols(file, at);
    put_at(file, at.strtab, SYMBOL_NAMES);
    put_at(file, at.shstrtab, SECTION_NAMES);
    put_section_headers(file, at);
    return file;
}
