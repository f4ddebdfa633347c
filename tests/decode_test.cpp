// The decoder's edges, each as a whole boot.
#include "tests/support/image.h"
#include "tests/support/streams.h"

#include <gtest/gtest.h>

namespace
{

// Boots the loader with repacked, hand-written or damaged LZMA streams and compares the console
// text and the bytes that reach the kernel's region. boot_stream() does one boot and counts the
// stores; check() runs it over a table of rows, while tests with looser expectations call it
// directly. A failed boot still leaves what was decoded before the error, so rows for errors name
// that output too. The linked images are shared between tests, one for each stream length.
struct Row {
    std::string name;
    Bytes stream;
    std::string console;
    Bytes written; // all that the loader stores in the kernel's region
};

struct Decoded {
    std::string console;
    Bytes written;
};

Decoded boot_stream(const Bytes &stream)
{
    static std::map<size_t, Image> linked;
    // Links once for each length, then swaps in the stream, which fits because its size is the
    // same. The lookup comes first because the call to emplace() would run make_link() even for a
    // known length.
    if (!linked.contains(stream.size()))
        linked.emplace(stream.size(), make_link(stream));
    const Image image = linked.at(stream.size()).with_stream(stream);

    Board board;
    uint32_t stores = 0, out_of_order = 0;
    board.on_access = [&](const Access &access) {
        // Store number n must be a single byte at KERNEL_LOAD_ADDR + n. The address test stands
        // first so that every store is counted, whatever its size.
        if (access.is_store && Range{KERNEL_LOAD_ADDR, LOADER_LINK_ADDR}.holds(access.address))
            out_of_order += access.address != KERNEL_LOAD_ADDR + stores++ || access.size != 1;
    };
    const Outcome outcome = boot(board, image.segment);
    EXPECT_EQ(outcome.end, board.uart.sent == SAYS_STARTING ? End::kernel_entered : End::halted)
        << outcome.text;
    EXPECT_EQ(out_of_order, 0u);
    return {board.uart.sent, ram_bytes(board, KERNEL_LOAD_ADDR, stores)};
}

void check(const std::vector<Row> &rows)
{
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Decoded decoded = boot_stream(row.stream);
        EXPECT_EQ(decoded.console, row.console);
        EXPECT_EQ(decoded.written, row.written);
    }
}

Bytes with_byte(Bytes stream, size_t offset, uint8_t value)
{
    stream.at(offset) = value;
    return stream;
}

TEST(Decode, TakesFromTheHeaderOnlyThePropertiesAndTheLowHalfOfTheSize)
{
    const Bytes kernel = sample_kernel(20'000);
    const Bytes stream = xz_stream(kernel);
    // Only the low half of the size counts: 0xffffffff00000000 + 20000 still means 20000. A
    // smaller size ends the output early; a larger one is accepted if an end marker comes first.
    check({
        {"as packed", stream, SAYS_STARTING, kernel},
        {"lc 3, lp 0, pb 2", xz_stream(kernel, "lc=3,lp=0,pb=2"), SAYS_STARTING, kernel},
        {"lc 0, lp 4, pb 4", xz_stream(kernel, "lc=0,lp=4,pb=4"), SAYS_STARTING, kernel},
        {"no dictionary", with_dictionary(stream, 0), SAYS_STARTING, kernel},
        {"largest dictionary", with_dictionary(stream, UINT32_MAX), SAYS_STARTING, kernel},
        {"high half of the size", with_size(stream, 0xffffffff00000000 + kernel.size()),
         SAYS_STARTING, kernel},
        {"first range-coded byte", with_byte(stream, 13, 0xff), SAYS_STARTING, kernel},
        {"size below the content", with_size(stream, 777), SAYS_STARTING, first_bytes(kernel, 777)},
        {"size above it, end marker", with_size(stream, 30'000), SAYS_STARTING, kernel},
    });
}

TEST(Decode, AMatchMayReachTheFirstByteAndNoFurther)
{
    const auto abc = [] { return StreamWriter().literals("abc"); };
    // A match is given as distance and length: after abc, distance 3 reaches the a, and length 4
    // copies abca, the last byte from its own output. Distance 4 would start before the first
    // byte.
    check({
        {"to the first byte", abc().match(3, 4).finish(7), SAYS_STARTING, bytes_of("abcabca")},
        {"one further", abc().match(4, 4).finish(7), SAYS_DATA_ERROR, bytes_of("abc")},
        {"cut by the size", abc().match(3, 9).finish(5), SAYS_STARTING, bytes_of("abcab")},
        {"short repeat", abc().short_repeat().finish(4), SAYS_STARTING, bytes_of("abcc")},
        {"match first", StreamWriter().match(1, 2).finish(2), SAYS_DATA_ERROR, {}},
        {"short repeat first", StreamWriter().short_repeat().finish(1), SAYS_DATA_ERROR, {}},
    });
}

TEST(Decode, AnEndMarkerIsSuccess)
{
    const StreamWriter ended = StreamWriter().literals("abc").end_marker();
    const Bytes stream = ended.finish(9);
    check({
        {"early", stream, SAYS_STARTING, bytes_of("abc")},
        {"range code not 0", ended.finish(9, 1), SAYS_STARTING, bytes_of("abc")},
        {"first of all", StreamWriter().end_marker().finish(9), SAYS_STARTING, {}},
        {"cut short", first_bytes(stream, stream.size() - 1), SAYS_DATA_ERROR, bytes_of("abc")},
    });
}

TEST(Decode, RunningOutOfInputIsADataError)
{
    // The range decoder starts by reading 5 bytes, and at most 4 are there. The row names no
    // output, so nothing may have been stored.
    for (size_t data_bytes : {0, 1, 4})
        check({{"too few to start", first_bytes(tiny_stream(), 13 + data_bytes), SAYS_DATA_ERROR}});

    const Bytes kernel = sample_kernel(5000);
    const Folder out;
    must(make(out, {"image", "KERNEL=" + out.put("kernel", kernel)}));
    const Bytes stream = read_file(out / "payload.lzma");

    // What is left of the range code may pass for a few more symbols, but never for this many.
    const Decoded longer = boot_stream(with_size(stream, 2 * kernel.size()));
    EXPECT_EQ(longer.console, SAYS_DATA_ERROR);
    EXPECT_EQ(first_bytes(longer.written, kernel.size()), kernel);

    const Decoded cut = boot_stream(first_bytes(stream, stream.size() - 1));
    EXPECT_EQ(cut.console, SAYS_DATA_ERROR);
    // At least 5000 - 546 = 4454 bytes must be out before the missing byte is noticed.
    EXPECT_GE(cut.written.size(), kernel.size() - 2 * 273); // two of the longest symbol
    EXPECT_EQ(cut.written, first_bytes(kernel, cut.written.size()));
}

TEST(Decode, TheClosingNormalisationNeedsAByteOfAnyValue)
{
    StreamWriter writer;
    std::string text;
    // Adds literals until the last byte is one that the closing normalisation reads. The text
    // grows in step, so its length is the size to announce.
    for (; !writer.ends_in_normalisation(); text += 'z')
        writer.literals("z");
    const Bytes stream = writer.finish(text.size());

    check({{"another value", with_byte(stream, stream.size() - 1, ~stream.back()), SAYS_STARTING,
            bytes_of(text)}});
    EXPECT_EQ(boot_stream(first_bytes(stream, stream.size() - 1)).console, SAYS_DATA_ERROR);
}

TEST(Decode, TheLargestSizeIsAcceptedAndAMatchMayOutreachTheDictionary)
{
    StreamWriter writer = StreamWriter().literals("far-");
    uint32_t written = 4;
    // The loop ends with 4 + 30728 * 273 = 8388748 bytes, 140 past 8 MiB, and the match after it
    // reaches back over all of them to copy "far".
    for (; written <= 8 << 20; written += 273)
        writer.match(1, 273);
    writer.match(written, 3).end_marker();
    const Decoded decoded = boot_stream(writer.finish(KERNEL_REGION_SIZE));

    EXPECT_EQ(decoded.console, SAYS_STARTING);
    EXPECT_TRUE(decoded.written == bytes_of("far" + std::string(written - 3, '-') + "far"));
}

} // namespace
