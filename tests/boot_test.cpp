// Whole boots: what the processor, the caches, the registers and the console see on the way.
#include "tests/support/image.h"
#include "tests/support/streams.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace
{

using Registers = std::array<uint32_t, REGISTER_COUNT>;

Registers registers_of(const Board &board)
{
    Registers registers;
    for (uint32_t reg = 0; reg < REGISTER_COUNT; reg++)
        registers[reg] = board.get(reg);
    return registers;
}

// An instruction that works on the processor or its caches, in words; otherwise nothing.
std::string describe_control(const Board &board, const Instruction &instruction)
{
    const std::string select =
        instruction.word & 7 ? "." + std::to_string(instruction.word & 7) : "";
    if (instruction.is_mtc0())
        return "cp0 " + std::to_string(instruction.rd()) + select + " = " +
               hex(board.get(instruction.rt()));
    if (instruction.is_cache())
        return "cache " + std::to_string(instruction.rt()) + " at " +
               hex(board.get(instruction.rs()) + instruction.offset());
    return instruction.is_sync() ? "sync" : instruction.is_ehb() ? "ehb" : "";
}

Words set_up(uint32_t status, uint32_t config)
{
    return {"cp0 18 = " + hex(0),
            "cp0 19 = " + hex(0),
            "cp0 13 = " + hex(0),
            "cp0 12 = " + hex(status),
            "ehb",
            "cp0 16 = " + hex(config),
            "cp0 9 = " + hex(0),
            "cp0 11 = " + hex(0),
            "ehb"};
}

Words walk(uint32_t first_line, uint32_t lines)
{
    Words steps;
    for (uint32_t line = first_line; line < first_line + 32 * lines; line += 32)
        steps.insert(steps.end(), {"cache 21 at " + hex(line), "cache 16 at " + hex(line)});
    return steps;
}

// One boot, watched. The record is split where boot_main is entered.
struct Boot {
    struct Options {
        uint32_t run_address = KERNEL_LOAD_ADDR;
        BootArgs args = {0xffffffff, 0, 0x80001234, 0x5a5a5a5a};
        std::map<uint32_t, uint32_t> cp0; // what reading these coprocessor registers is to give
    };
    struct Phase {
        Registers on_entry;
        Words control;
        std::vector<uint32_t> stores;
    };

    explicit Boot(const Image &image) : Boot(image, Options()) {}

    Boot(const Image &image, const Options &options)
    {
        Phase *phase = &startup;
        Instruction previous = {};
        board.on_instruction = [&, boot_main = image["boot_main"]](const Instruction &instruction) {
            if (instruction.address == boot_main) {
                phase = &main;
                globals = ram_bytes(board, image["BSS_START"], 32);
            }
            if (board.instructions == 1 || instruction.address == boot_main)
                phase->on_entry = registers_of(board);
            if (previous.is_mfc0() && options.cp0.contains(previous.rd()))
                board.set(previous.rt(), options.cp0.at(previous.rd()));
            if (instruction.word == 0x04110001) // bal to just after its delay slot
                probe_point = instruction.address + 8;
            if (const std::string text = describe_control(board, instruction); !text.empty())
                phase->control.push_back(text);
            previous = instruction;
        };
        board.on_access = [&](const Access &access) {
            if (access.is_store)
                phase->stores.push_back(access.address);
        };

        Segment segment = image.segment;
        segment.address = options.run_address;
        board.budget = 10'000'000;
        outcome = boot(board, segment, options.args);
    }

    uint32_t stores_in(const Range &range) const
    {
        return std::ranges::count_if(main.stores, [&](uint32_t at) { return range.holds(at); });
    }

    Board board;
    Outcome outcome;
    Phase startup, main;
    Bytes globals;
    uint32_t probe_point = 0;
};

TEST(Startup, SetsTheProcessorUpAndKeepsTheOtherBits)
{
    const struct {
        uint32_t status, config, new_status, new_config;
    } rows[] = {
        {0x00000000, 0x00000000, 0x10000000, 0x00000003},
        {0xffffffff, 0xffffffff, 0xffffffe0, 0xfffffffb},
        {0x00400004, 0x80008482, 0x10400000, 0x80008483},
    };
    for (const auto &row : rows) {
        // In place there is nothing else to do to the processor, not even a sync.
        const Boot boot(tiny_image(), {.run_address = LOADER_LINK_ADDR,
                                       .cp0 = {{12, row.status}, {16, row.config}}});
        EXPECT_EQ(boot.startup.control, set_up(row.new_status, row.new_config));
    }
}

TEST(Startup, MovesTheLoaderFromAnyRunAddress)
{
    const Bytes kernel = sample_kernel(3000);
    const Image image = make_image(kernel);
    const uint32_t bss = image["BSS_START"];

    for (uint32_t run_address : {uint32_t{KERNEL_LOAD_ADDR}, uint32_t{LOADER_LINK_ADDR}, bss}) {
        SCOPED_TRACE(hex(run_address));
        Boot boot(image, {.run_address = run_address, .cp0 = {{12, 0}, {16, 0}}});
        const bool moves = run_address != LOADER_LINK_ADDR;

        std::vector<uint32_t> stores;
        for (uint32_t at = moves ? LOADER_LINK_ADDR : bss; at < image["BSS_END"]; at += 4)
            stores.push_back(at);
        EXPECT_EQ(boot.startup.stores, stores);
        EXPECT_EQ(ram_bytes(boot.board, LOADER_LINK_ADDR, image.segment.bytes.size()),
                  image.segment.bytes);
        EXPECT_EQ(boot.globals, Bytes(32, 0));

        Words control = set_up(0x10000000, 3);
        if (moves)
            control =
                control + walk(LOADER_LINK_ADDR, (bss - LOADER_LINK_ADDR) / 32) + Words{"sync"};
        EXPECT_EQ(boot.startup.control, control);

        Registers expected = boot.startup.on_entry;
        for (uint32_t scratch : {1, 8, 9, 10, 11}) // at, t0 to t3
            expected[scratch] = boot.main.on_entry[scratch];
        expected[SP] = image["STACK_TOP"] - 16;
        expected[RA] = boot.probe_point;
        EXPECT_EQ(boot.main.on_entry, expected);

        EXPECT_EQ(boot.outcome.end, End::kernel_entered) << boot.outcome.text;
        EXPECT_EQ(boot.board.uart.sent, SAYS_STARTING);
        EXPECT_EQ(ram_bytes(boot.board, KERNEL_LOAD_ADDR, kernel.size()), kernel);
    }
}

TEST(HandOff, GivesTheKernelTheBootMonitorsRegisters)
{
    for (const BootArgs &args : {BootArgs{0xffffffff, 0, 1, 2}, BootArgs{0, 3, 0xffffffff, 0}}) {
        const Boot boot(tiny_image(), {.args = args});
        ASSERT_EQ(boot.outcome.end, End::kernel_entered) << boot.outcome.text;
        const Registers kernel = registers_of(boot.board);

        EXPECT_EQ((BootArgs{kernel[A0], kernel[A0 + 1], kernel[A0 + 2], kernel[A0 + 3]}), args);
        for (uint32_t reg = S0; reg <= S7; reg++)
            EXPECT_EQ(kernel[reg], boot.startup.on_entry[reg]) << "s" << reg - S0;
        for (Register reg : {K0, K1, GP, FP})
            EXPECT_EQ(kernel[reg], boot.startup.on_entry[reg]) << "register " << reg;
        EXPECT_EQ(kernel[T9], KERNEL_LOAD_ADDR);
        EXPECT_EQ(kernel[SP], tiny_image()["STACK_TOP"] - 16);
        EXPECT_EQ(kernel[RA], boot.probe_point);

        const uint32_t stack_top = tiny_image()["STACK_TOP"];
        EXPECT_EQ(boot.stores_in({tiny_image()["BSS_END"], stack_top - 1024}), 0u);
    }
}

TEST(HandOff, WalksTheLinesOfTheKernelAndNoOthers)
{
    // The last row's content stops at an end marker, long before its size.
    const Bytes stream = StreamWriter().literals("K").match(1, 99).end_marker().finish(0);
    const Image image = make_link(stream);
    for (const auto &[size, lines] : {std::pair{1, 1}, {32, 1}, {33, 2}, {64, 2}, {1000, 32}}) {
        const Boot boot(image.with_stream(with_size(stream, size)));
        EXPECT_EQ(boot.outcome.end, End::kernel_entered) << boot.outcome.text;
        EXPECT_EQ(boot.main.control, walk(KERNEL_LOAD_ADDR, lines)) << size << " bytes";
    }
}

// The last message is also all that lies between the walk, which has no sync, and the jump.
TEST(Messages, EachComesBeforeOrAfterItsWork)
{
    Board board;
    std::set<std::string> while_decoding, while_walking;
    board.on_access = [&, workspace = tiny_image()["STACK_TOP"]](const Access &access) {
        if (access.address == workspace || (access.address == KERNEL_LOAD_ADDR && access.is_store))
            while_decoding.insert(board.uart.sent);
    };
    board.on_instruction = [&](const Instruction &instruction) {
        if (instruction.is_cache() && instruction.address >= LOADER_LINK_ADDR)
            while_walking.insert(board.uart.sent);
    };
    boot(board, tiny_image().segment);
    EXPECT_EQ(while_decoding, std::set{GREETING + "Decompressing kernel... "});
    EXPECT_EQ(while_walking, std::set{GREETING + "Decompressing kernel... done!\n\r"});
}

TEST(Header, ARefusedOneHaltsBeforeAnyKernelByteIsWritten)
{
    const Image &image = tiny_image();
    const struct {
        uint8_t properties;
        uint64_t size;
    } rows[] = {
        {225, 0x010203},
        {255, 1},
        {0, 0},
        {0, KERNEL_REGION_SIZE + 1},
        {0, 0x80000001},
        {0, UINT64_MAX},
        {0, uint64_t{1} << 32},
    };
    for (const auto &[properties, size] : rows) {
        SCOPED_TRACE(testing::Message() << +properties << ", " << size);
        Boot boot(image.with_stream(with_size(with_properties(tiny_stream(), properties), size)));
        EXPECT_EQ(boot.outcome.end, End::halted) << boot.outcome.text;
        EXPECT_EQ(boot.board.uart.sent, SAYS_BAD_HEADER);
        EXPECT_EQ(boot.stores_in({KERNEL_LOAD_ADDR, LOADER_LINK_ADDR}), 0u);
        EXPECT_EQ(boot.main.control, Words());

        // All of the header was read before it was judged.
        EXPECT_EQ(boot.board.ram.word(image["kernel_size"]), static_cast<uint32_t>(size));
        EXPECT_EQ(boot.board.ram.word(image["stream_cursor"]), image["PAYLOAD_STREAM_START"] + 13);
        EXPECT_EQ(ram_bytes(boot.board, image["decoder_state"], 16), Bytes(16, 0));
    }
}

TEST(Header, ThePropertiesByteSetsTheGlobalsAndTheWorkspace)
{
    const Image &image = tiny_image();
    const struct {
        uint8_t properties;
        uint32_t lc, lp, pb, workspace;
    } rows[] = {
        {0, 0, 0, 0, 10'456},    {45, 0, 0, 1, 10'456},      {0x5d, 3, 0, 2, 31'960},
        {0x6d, 1, 2, 2, 31'960}, {224, 8, 4, 4, 12'590'296},
    };
    for (const auto &[properties, lc, lp, pb, workspace] : rows) {
        SCOPED_TRACE(+properties);
        // A stream's first literal is coded alike whatever the properties.
        const Image changed = image.with_stream(with_properties(tiny_stream(), properties));
        Board board;
        uint32_t reach = 0;
        board.on_access = [&](const Access &access) {
            if (Ram::holds(access.address))
                reach = std::max(reach, access.address + access.size);
        };
        EXPECT_EQ(boot(board, changed.segment).end, End::kernel_entered);
        EXPECT_EQ(reach, image["STACK_TOP"] + workspace);

        const auto global = [&](const char *name, uint32_t word = 0) {
            return board.ram.word(image[name] + 4 * word);
        };
        EXPECT_EQ(global("decoder_state", 0), lc);
        EXPECT_EQ(global("decoder_state", 1), lp);
        EXPECT_EQ(global("decoder_state", 2), pb);
        EXPECT_EQ(global("decoder_state", 3), image["STACK_TOP"]);
        EXPECT_EQ(global("stream_cursor"), image["PAYLOAD_STREAM_START"] + 13);
        EXPECT_EQ(global("stream_remaining"), tiny_stream().size() - 13);
        EXPECT_EQ(global("kernel_load_addr"), KERNEL_LOAD_ADDR);
    }
}

} // namespace
