// The console's functions, called one at a time in the linked loader, on the board.
#include "tests/support/image.h"

#include <gtest/gtest.h>
#include <variant>

namespace
{

using namespace std::string_literals;

// A text is passed as the address of a copy in RAM.
using Argument = std::variant<int64_t, std::string>;

// Runs single functions of the linked loader on a simulated board and compares what they send,
// store or return with tables of expected results. Target does the running: it loads the image,
// lays out the arguments as a compiled caller would, and notes the texts handed to the sink. The
// tests climb from the byte sink through number formatting to the format grammar and its limits.
// Each row has a Target of its own, and the board's UART or access hook must be set before call().
const std::string MARK = "\0"s;
const std::string FATAL = "fatal error in lp_Print!";

struct Target {
    static constexpr uint32_t RETURN_ADDRESS = 0x80001000;
    static constexpr uint32_t TEXTS = 0x80002000;

    // Returns whether the function did; otherwise it must have halted.
    bool call(const std::string &function, const std::vector<Argument> &arguments)
    {
        const Image &image = tiny_image();
        board.ram.write(LOADER_LINK_ADDR, image.segment.bytes);
        // A return lands on a branch to itself and so ends as a halt at this address; a halt
        // anywhere else means the function never came back.
        board.ram.write(RETURN_ADDRESS, Bytes{0x10, 0x00, 0xff, 0xff, 0, 0, 0, 0}); // b .; nop

        // Leaves room for 16 argument words. By the o32 convention the first four travel in
        // registers yet keep their slots, so argument 4 goes to stack + 16.
        const uint32_t stack = image["STACK_TOP"] - 64;
        for (uint32_t i = 0; i < arguments.size(); i++) {
            // Texts lie 4 KiB apart, and that of argument 0 sits at TEXTS itself, where a test can
            // read it back after the call.
            uint32_t word = TEXTS + i * 0x1000;
            if (const auto *text = std::get_if<std::string>(&arguments[i]))
                board.ram.write(word, bytes_of(*text + '\0'));
            else
                word = static_cast<uint32_t>(std::get<int64_t>(arguments[i]));
            if (i < 4)
                board.set(A0 + i, word);
            else
                board.ram.write(stack + 4 * i, Bytes{uint8_t(word >> 24), uint8_t(word >> 16),
                                                     uint8_t(word >> 8), uint8_t(word)});
        }
        board.set(SP, stack);
        board.set(RA, RETURN_ADDRESS);

        // Looks at the registers on the sink's first instruction, while they still hold its
        // arguments. Direct calls of console_write are left out, as they pass other values than 0
        // in A0.
        board.on_instruction = [&, sink = image["console_write"]](const Instruction &instruction) {
            if (instruction.address == sink && function != "console_write") {
                EXPECT_EQ(board.get(A0), 0u);
                writes.push_back(text_at(board.get(A0 + 1), board.get(A0 + 2)));
            }
        };
        board.budget = 1'000'000;
        const Outcome outcome = board.run(image[function]);
        EXPECT_EQ(outcome.end, End::halted) << outcome.text;
        return outcome.address == RETURN_ADDRESS;
    }

    std::string text_at(uint32_t address, size_t size)
    {
        const auto bytes = board.ram.bytes(address, size);
        return std::string(bytes.begin(), bytes.end());
    }

    Board board;
    Words writes; // what the sink was handed
};

std::string spaces(size_t count)
{
    return std::string(count, ' ');
}

TEST(Sink, SendsBytesWithCrAfterLfAndDropsALoneNul)
{
    // A CR follows each LF whatever came before it, so CR LF becomes CR LF CR. A NUL is dropped
    // only as the whole text; with length 2 it is sent, first or last.
    const struct {
        Argument data;
        int32_t length;
        std::string sent;
    } rows[] = {
        {"a\nb", 3, "a\n\rb"},
        {"\n\n", 2, "\n\r\n\r"},
        {"\r\n", 2, "\r\n\r"},
        {"\x8a\xff", 2, "\x8a\xff"},
        {"abc", 1, "a"},
        {MARK, 1, ""},
        {"\0A"s, 2, "\0A"s},
        {"A\0"s, 2, "A\0"s},
        // A null pointer, so that reading the data would end the run.
        {0, 0, ""},
        {0, -1, ""},
        {0, INT32_MIN, ""},
    };
    for (const auto &[data, length, sent] : rows) {
        SCOPED_TRACE(testing::PrintToString(data) + ", " + std::to_string(length));
        Target target;
        EXPECT_TRUE(target.call("console_write", {0xdeadbeef, data, length}));
        EXPECT_EQ(target.board.uart.sent, sent);
    }
}

TEST(Sink, PollsTheHoldingRegisterBitBeforeAndAfterEachStore)
{
    // In the traffic, r is a status read and W is a store.
    const struct {
        // The first two numbers are the busy answers after each store and before the first one;
        // then come the busy and the ready status. So {2, 3, 0x40, 0x20} gives 3 + 1 reads, the
        // store, and 2 + 1 reads. In the last row the busy status has every bit set but 0x20.
        Uart uart;
        std::string data, traffic;
    } rows[] = {
        {{0, 0, 0x00, 0x20}, "A", "rWr"},
        {{0, 0, 0x00, 0x20}, MARK, ""},
        {{2, 3, 0x40, 0x20}, "A", "rrrrWrrr"},
        {{1, 0, 0xdf, 0xff}, "\n", "rWrrrWrr"},
    };
    for (const auto &[uart, data, expected] : rows) {
        Target target;
        target.board.uart = uart;
        std::string traffic;
        target.board.on_access = [&](const Access &access) {
            if (!Ram::holds(access.address))
                traffic += access.is_store ? 'W' : 'r';
        };
        EXPECT_TRUE(target.call("console_write", {0, data, 1}));
        EXPECT_EQ(traffic, expected);
    }
}

TEST(Number, WritesTheFieldAndNothingElse)
{
    // The sign comes from the flag, not from the value, and a flag counts as set by any bit, even
    // one outside its low byte, such as 0x100. Zeros go after the sign, other padding before it,
    // and a left-aligned field is filled with blanks even if the pad is '0'.
    const struct {
        int64_t value, base, negative, width, left, pad, upper;
        std::string field;
    } rows[] = {
        {0, 2, 0, 0, 0, ' ', 0, "0"},
        {0, 10, 1, 4, 0, '0', 0, "-000"},
        {42, 10, 0, 6, 0, '0', 0, "000042"},
        {42, 10, 1, 6, 0, '0', 0, "-00042"},
        {42, 10, 1, 6, 0, ' ', 0, "   -42"},
        {42, 10, 1, 6, 1, '0', 0, "-42   "},
        {42, 10, 1, 3, 0, '0', 0, "-42"},
        {42, 10, 1, INT32_MIN, 0, '0', 0, "-42"},
        {7, 10, 0, -5, 1, ' ', 0, "7"},
        {7, 8, 1, 4, 0, '*', 0, "**-7"},
        {0xa9f, 16, 0, 0, 0, ' ', 0, "a9f"},
        {0xa9f, 16, 2, 5, 0x100, ' ', 0x80000000, "-A9F "},
        {UINT32_MAX, 2, 1, 0, 0, ' ', 0, '-' + std::string(32, '1')},
        {UINT32_MAX, 8, 0, 0, 0, ' ', 0, "37777777777"},
        {9, 10, 0, 300, 0, ' ', 0, spaces(299) + '9'},
    };
    for (const auto &[value, base, negative, width, left, pad, upper, field] : rows) {
        SCOPED_TRACE(field);
        // Longer than the widest field, so that a terminator or stray byte written after the field
        // shows as a missing '#'.
        const std::string canvas(400, '#');
        Target target;
        EXPECT_TRUE(
            target.call("format_number", {canvas, value, base, negative, width, left, pad, upper}));
        EXPECT_EQ(target.board.get(V0), field.size());
        EXPECT_EQ(target.text_at(Target::TEXTS, canvas.size()),
                  field + canvas.substr(field.size()));
    }
}

TEST(Printf, FollowsTheGrammar)
{
    // 256 characters is the most that a run or a field may have; one more stops the console.
    const std::string longest(256, 'r');
    // A precision is read but ignored, so %5.3d of 42 is just padded to 5. %c takes the low byte
    // of its word: 0x100 becomes a lone NUL, which the sink drops, while %2c of 0 makes two bytes
    // and goes out whole.
    const struct {
        std::vector<Argument> call;
        std::string sent;
    } rows[] = {
        {{"%d %D %u %U", -42, INT32_MIN, -1, 7}, "-42 -2147483648 4294967295 7"},
        {{"%o %O %b %x %X %08x", 8, 9, 5, 255, 255, 0xbeef}, "10 11 101 ff FF 0000beef"},
        {{"%5d|%-5d|%05d|%-05d|%005d", 42, 42, -42, -42, 42}, "   42|42   |-0042|-42  |00042"},
        {{"%ld %lx %lc %ls %l-3d|", 1, 10, 'c', "s", 2}, "1 a c s 2  |"},
        {{"%5.3d|%.d|%.2s|%.99999999999d", 42, 1, "abc", 2}, "   42|1|abc|2"},
        {{"%c|%3c|%-3c|%03c", 0x12345641, 'A', 'A', 'A'}, "A|  A|A  |  A"},
        {{"[%c][%2c]", 0x100, 0}, "[][ \0]"s},
        {{"[%s][%3s][%-4s][%06s][%1s]", "", "", "ab", "abc", "a%d"}, "[][   ][ab  ][   abc][a%d]"},
        // Whatever is out of order or unknown prints as itself and takes no word.
        {{"%-ld %lld %5ld %0-5d %--5d %d", 1}, "ld ld ld -5d -5d 1"},
        {{"%% %3% %-% %999% %d", 1}, "% % % % 1"},
        {{"%i%p%B%S%C %+d %hd % d %#x %*d %\xe9 %d", 1}, "ipBSC +d hd  d #x *d \xe9 1"},
        {{"a%\0b"s}, "a"},
        {{"a%l-05.2\0b"s}, "a"},
        {{longest + "%%" + longest}, longest + '%' + longest},
        {{"%256d%-256c", 1, 'c'}, spaces(255) + "1c" + spaces(255)},
        {{"%256s%s", "abc", longest}, spaces(253) + "abc" + longest},
        {{"%0000000000000000000003d", 1}, "001"},
    };
    for (const auto &[call, sent] : rows) {
        SCOPED_TRACE(std::get<std::string>(call[0]));
        Target target;
        EXPECT_TRUE(target.call("console_printf", call));
        EXPECT_EQ(target.board.uart.sent, sent);
    }
}

TEST(Printf, HandsEachRunAndFieldToTheSinkWhole)
{
    // Runs are handed over even when empty, so %d alone gives an empty run, the field, another
    // empty run and the closing NUL.
    const struct {
        std::string format;
        Words writes;
    } rows[] = {
        {"", {"", MARK}},
        {"%d", {"", "42", "", MARK}},
        {"at %08x...\n\n", {"at ", "0000002a", "...\n\n", MARK}},
        {"a%qb%-", {"a", "q", "b", "", MARK}},
    };
    for (const auto &[format, writes] : rows) {
        Target target;
        // lp_Print takes the address of its argument words, so these four bytes serve as one
        // big-endian word, 0x2a or 42.
        EXPECT_TRUE(target.call("lp_Print", {format, "\0\0\0\x2a"s}));
        EXPECT_EQ(target.writes, writes);
    }
}

TEST(Printf, StopsForGoodBeforeARunOrFieldThatIsTooLong)
{
    const std::string too_long(257, 'r');
    const struct {
        std::vector<Argument> call;
        std::string before;
    } rows[] = {
        {{too_long}, ""},
        {{"%d" + too_long, 1}, "1"},
        {{"a%257d", 1}, "a"},
        {{"%2560d", 1}, ""},
        {{"%-257c", 'c'}, ""},
        {{"%300s", "abc"}, ""},
        {{"%s", too_long}, ""},
        // In 32 bits these widths would come out as 1, as negative and as 0.
        {{"%4294967297x", 1}, ""},
        {{"%2147483648c", 'c'}, ""},
        {{"%18446744073709551616s", "abc"}, ""},
    };
    for (const auto &[call, before] : rows) {
        SCOPED_TRACE(std::get<std::string>(call[0]));
        Target target;
        EXPECT_FALSE(target.call("console_printf", call));
        // Nothing of the item that is too long gets out, not even its padding: a%257d sends the a
        // and then the message.
        EXPECT_EQ(target.board.uart.sent, before + FATAL);
        ASSERT_FALSE(target.writes.empty());
        EXPECT_EQ(target.writes.back(), FATAL);
    }
}

} // namespace
