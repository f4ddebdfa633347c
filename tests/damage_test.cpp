// Whatever has happened to the stream, the loader stays within its own memory and says how it went.
#include "tests/support/image.h"
#include "tests/support/streams.h"

#include <future>
#include <gtest/gtest.h>
#include <random>

namespace
{

// Boots the image and returns what the console showed.
std::string boot_within_bounds(const Image &image)
{
    const uint8_t *header = &image.segment.bytes[image["PAYLOAD_STREAM_START"] - LOADER_LINK_ADDR];
    const uint32_t properties = header[0];
    const uint32_t size = header[5] | header[6] << 8 | header[7] << 16 | uint32_t{header[8]} << 24;
    const bool accepted = properties < 225 && size >= 1 && size <= KERNEL_REGION_SIZE;
    const uint32_t workspace = 4 * (1846 + (768 << (properties % 9 + properties / 9 % 5)));

    const Range kernel = {KERNEL_LOAD_ADDR, KERNEL_LOAD_ADDR + (accepted ? size : 0)};
    const Range globals_upward = {image["BSS_START"],
                                  image["STACK_TOP"] + (accepted ? workspace : 0)};
    const Range loader = {LOADER_LINK_ADDR, image["LOADER_IMAGE_END"]};

    // The copy comes before any look at the stream, and the board itself guards the UART.
    Board board;
    bool copied = false;
    std::string trespass;
    board.on_instruction = [&, boot_main = image["boot_main"]](const Instruction &instruction) {
        copied = copied || instruction.address == boot_main;
    };
    board.on_access = [&](const Access &access) {
        const auto within = [&](Range range) { return range.holds(access.address, access.size); };
        if (copied && Ram::holds(access.address) && !within(kernel) && !within(globals_upward) &&
            (access.is_store || !within(loader)))
            trespass = (access.is_store ? "store to " : "load from ") + hex(access.address);
    };
    board.budget = 100'000'000;
    const Outcome outcome = boot(board, image.segment);
    const std::string &console = board.uart.sent;

    EXPECT_EQ(trespass, "");
    EXPECT_EQ(outcome.end, console == SAYS_STARTING ? End::kernel_entered : End::halted)
        << outcome.text;
    if (accepted)
        EXPECT_TRUE(console == SAYS_STARTING || console == SAYS_DATA_ERROR) << console;
    else
        EXPECT_EQ(console, SAYS_BAD_HEADER);
    return console;
}

TEST(Damage, EveryBootEndsInTheKernelOrAHalt)
{
    constexpr size_t CUTS = 20, FLIPS_PER_CUT = 6, FLIPS = 200;
    std::mt19937 random(1);
    std::map<std::string, int> ends;

    const Folder out;
    must(make(out, {"image", "KERNEL=" + out.put("kernel", sample_kernel(2000))}));
    const Bytes whole = read_file(out / "payload.lzma");

    // Left to chance, few flips would land in the header or in the last bytes, where the decoder
    // changes to looking ahead.
    const auto boot_flipped = [&](const Image &image, Bytes stream) {
        testing::Message flips;
        for (size_t count = 1 + random() % 2; count > 0; count--) {
            const size_t anywhere = random() % stream.size();
            const size_t offsets[] = {anywhere, anywhere % 18, stream.size() - 1 - anywhere % 24};
            const size_t offset = offsets[random() % 3], bit = random() % 8;
            stream[offset] ^= 1 << bit;
            flips << " byte " << offset << " bit " << bit;
        }
        SCOPED_TRACE(flips);
        ends[boot_within_bounds(image.with_stream(stream))]++;
    };

    const Image image = make_link(whole);
    for (size_t i = 0; i < FLIPS; i++)
        boot_flipped(image, whole);

    // Each length needs a link of its own, which is slow enough to do side by side.
    std::vector<std::pair<Bytes, std::future<Image>>> cuts;
    for (size_t i = 0; i < CUTS; i++) {
        const size_t lost = i < CUTS / 2 ? 1 + i : 1 + random() % (whole.size() - 13);
        const Bytes stream = first_bytes(whole, whole.size() - lost);
        cuts.emplace_back(stream, std::async(std::launch::async, make_link, stream));
    }
    for (auto &[stream, linking] : cuts) {
        SCOPED_TRACE("cut to " + std::to_string(stream.size()) + " bytes");
        const Image cut = linking.get();
        EXPECT_EQ(boot_within_bounds(cut), SAYS_DATA_ERROR);
        for (size_t i = 0; i < FLIPS_PER_CUT; i++)
            boot_flipped(cut, stream);
    }

    // The damage was varied enough to bring about each end.
    for (const std::string &end : {SAYS_STARTING, SAYS_BAD_HEADER, SAYS_DATA_ERROR})
        EXPECT_GE(ends[end], 5) << end;
}

} // namespace
