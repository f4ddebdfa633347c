// What it costs to pack and to boot a real kernel, beside the project's aims.
#include "tests/support/image.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <stdexcept>

namespace
{

// Each instruction counted goes to just one of the three counters, so their sum is the whole boot.
// The stack field is a greatest depth in bytes, not a sum.
struct BootCost {
    uint64_t startup = 0, decoder = 0, rest = 0; // instructions
    uint32_t stack = 0;
};

BootCost measure_boot(const Image &image)
{
    // The library is one object, so its functions lie together.
    Range library = {UINT32_MAX, 0};
    // The range starts inside out, so the first symbol taken sets both ends. If none matched, it
    // would stay that way and hold no address.
    for (const auto &[name, range] : image.symbols) {
        if (name.starts_with("Lzma") && range.end > range.start)
            library = {std::min(library.start, range.start), std::max(library.end, range.end)};
    }

    BootCost cost;
    Board board;
    // The hook has to be in place before boot() runs. It adds to cost by reference, but has its
    // own copies of the start-up range and the stack top, which saves a map lookup at each
    // instruction.
    board.on_instruction = [&, startup = image.symbols.at("startup"),
                            stack_top = image["STACK_TOP"]](const Instruction &instruction) {
        if (instruction.address < startup.end) // where it was loaded, below its link address
            cost.startup++;
        else if (library.holds(instruction.address))
            cost.decoder++;
        else
            cost.rest++;

        // The new frame is added to the depth that SP already shows: 32 bytes below the top with
        // an offset of -24 counts as 56.
        if (instruction.word >> 16 == 0x27bd && instruction.offset() < 0) // addiu sp, sp, -frame
            cost.stack = std::max(cost.stack, stack_top - board.get(SP) - instruction.offset());
    };
    const Outcome outcome = boot(board, image.segment);
    // Counts from a boot that stopped early would look cheap.
    if (outcome.end != End::kernel_entered)
        throw std::runtime_error("the boot failed: " + outcome.text);
    return cost;
}

double seconds_for(const Words &command)
{
    // A steady clock does not jump when the time of day is set. must() throws on failure, so a
    // command that breaks off early cannot pass for a quick one.
    const auto start = std::chrono::steady_clock::now();
    must(run(command));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main()
try {
    const Folder out;
    const Bytes kernel = read_file(setting("KESTRUM_LINUX"));
    const std::string path = out.put("kernel", kernel);

    // The best of a few turns each, to see past whatever else the machine is doing.
    double ours = 1e9, xz = 1e9;
    for (int turn = 0; turn < 3; turn++) {
        ours = std::min(ours, seconds_for(make_command(out, {"image", "KERNEL=" + path})));
        // --keep leaves the kernel for the next turn, and --force lets xz write over its result
        // from the last one.
        xz = std::min(xz, seconds_for({"xz", "--format=lzma", "--keep", "--force", path}));
    }

    const Image image(out);
    const BootCost cost = measure_boot(image);
    const uint64_t total = cost.startup + cost.decoder + cost.rest;

    std::printf("kernel                 %11zu bytes\n", kernel.size());
    std::printf("start-up               %11" PRIu64 " instructions\n", cost.startup);
    std::printf("decoding               %11" PRIu64 " instructions\n", cost.decoder);
    std::printf("the rest               %11" PRIu64 " instructions\n", cost.rest);
    std::printf("per kernel byte        %11.1f instructions\n", 1.0 * total / kernel.size());
    // With 1000 instructions in all and 985 in the decoder, this prints 1.50.
    std::printf("outside the decoder    %11.2f %%       aim: at most 2\n",
                100.0 * (total - cost.decoder) / total);
    std::printf("loader without stream  %11u bytes   aim: at most 12288\n",
                image["PAYLOAD_STREAM_START"] - LOADER_LINK_ADDR);
    std::printf("deepest stack          %11u bytes   aim: under 1024\n", cost.stack);
    std::printf("stream                 %11zu bytes   aim: at most xz's %zu\n",
                read_file(out / "payload.lzma").size(), read_file(path + ".lzma").size());
    std::printf(
        "make image             %11.2f s       aim: at most 1.2 times xz's %.2f (is %.2f)\n", ours,
        xz, ours / xz);
    return 0;
} catch (const std::exception &error) {
    std::fprintf(stderr, "error: %s\n", error.what());
    return 1;
}
