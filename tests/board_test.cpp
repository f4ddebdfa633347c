// The board judges the loader, so it has to be seen to object.
#include "tests/support/image.h"
#include "tests/support/streams.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace
{

// Assembles a program to be loaded at the loader's link address.
Segment assemble(const std::string &source)
{
    const Folder folder;
    cross_tool("as", {"-EB", "-mips32r2", "-o", folder / "a.o",
                      folder.put("a.s", bytes_of(".set noreorder\n" + source + '\n'))});
    cross_tool("objcopy", {"-Obinary", "-j.text", folder / "a.o", folder / "a.bin"});
    return {LOADER_LINK_ADDR, 0, read_file(folder / "a.bin")};
}

TEST(Board, EndsEveryRunWithAReasonAndAnAddress)
{
    constexpr uint32_t start = LOADER_LINK_ADDR, kernel = KERNEL_LOAD_ADDR;
    const std::string uart = "li $8, 0xb8020000; ";
    const std::string store = "li $8, " + hex(kernel) + "; sw $0, 64($8); ";
    const std::string write_back = "cache 0x15, 64($8); ", invalidate = "cache 0x10, 64($8); ";
    const std::string enter = "jr $8; nop";
    const struct {
        std::string program;
        End end;
        uint32_t address;
    } rows[] = {
        {"nop; b .; nop", End::halted, start + 4},
        {"wait", End::halted, start},
        {"1: nop; b 1b; nop", End::budget_spent, start},
        {"li $8, 0x84000000; b .; sw $0, 0($8)", End::stray_access, 0x84000000},
        {"li $8, 0x88000000; jr $8; nop", End::stray_access, 0x88000000},
        {"lw $8, 16($0)", End::stray_access, 16},
        {"li $8, 0x80000000; lw $8, 1($8)", End::exception, 0x80000001},
        {"nop; syscall", End::exception, start + 4},
        {"mtc1 $0, $f0", End::exception, start},

        {uart + "sw $0, 0($8)", End::uart_misuse, 0xb8020000},
        {uart + "lw $9, 20($8); lw $9, 20($8); sb $0, 3($8)", End::uart_misuse, 0xb8020003},
        {uart + "lbu $9, 23($8)", End::uart_misuse, 0xb8020017},
        {uart + "sw $0, 12($8)", End::stray_access, 0xb802000c},
        {"li $8, 0x98020000; lw $9, 20($8)", End::stray_access, 0x98020014},

        {store + write_back + invalidate + enter, End::kernel_entered, kernel},
        {store + invalidate + enter, End::incoherent, kernel + 64},
        {store + write_back + enter, End::incoherent, kernel + 64},
        {store + invalidate + write_back + enter, End::incoherent, kernel + 64},
        {store + write_back + "addiu $8, 64; " + enter, End::incoherent, kernel + 64},
    };
    for (const auto &[program, end, address] : rows) {
        Board board;
        board.budget = 300;
        const Outcome outcome = boot(board, assemble(program));
        EXPECT_EQ(outcome.end, end) << program << "\n" << outcome.text;
        EXPECT_EQ(hex(outcome.address), hex(address)) << program;
    }
}

TEST(Board, StartsAsJunk)
{
    Board board;
    for (uint32_t reg = AT; reg < REGISTER_COUNT; reg++)
        EXPECT_NE(board.get(reg), 0u) << "register " << reg;
    for (uint32_t address = KSEG0; Ram::holds(address); address += 0x100004)
        EXPECT_NE(board.ram.word(address), 0u) << hex(address);
}

TEST(Monitor, SaysWhatIsWrongWithAFile)
{
    const Folder folder;
    must(make(folder, {"link", "STREAM=" + folder.put("stream", tiny_stream())}));
    const Bytes good = read_file(folder / "boot.elf");
    const auto changed = [&](size_t offset, const Bytes &bytes) {
        Bytes file = good;
        std::ranges::copy(bytes, file.begin() + offset);
        return file;
    };
    Bytes outside_ram = changed(0x18, {0x90});
    outside_ram[0x40] = 0x90;

    const std::pair<Bytes, std::string> rows[] = {
        {{}, "not an ELF file"},
        {changed(1, {'e'}), "not an ELF file"},
        {changed(5, {1}), "big-endian"},
        {changed(0x13, {40}), "not a MIPS executable"},
        {changed(0x2d, {2}), "exactly one segment"},
        {changed(0x18, {0}), "entry point"},
        {changed(0x1c, {0xff, 0xff, 0xff, 0xff}), "cut short"},
        {changed(0x44, {0xff, 0xff, 0xff, 0xff}), "cut short"},
        {first_bytes(good, 20), "cut short"},
        {first_bytes(good, 0x1100), "cut short"},
        {outside_ram, "do not lie in the board's RAM"},
    };
    for (const auto &[file, complaint] : rows) {
        const Finished board =
            run({setting("KESTRUM_TOOLS") + "/emulator", folder.put("bad.elf", file)});
        EXPECT_FALSE(board.ok) << complaint;
        EXPECT_PRED2(contains, board.output, complaint);
    }
}

} // namespace
