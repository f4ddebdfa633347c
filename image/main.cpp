// imagetool: the steps of make-image.sh that need more than a linker, and the limits they enforce.
#include "boot/memory_map.h"
#include "console/console.h"
#include "image/pack.h"
#include "image/wrap.h"

#include <iostream>
#include <stdexcept>

namespace
{

constexpr char USAGE[] = "usage: imagetool notice TEXT OUTPUT\n"
                         "       imagetool pack KERNEL OUTPUT STREAM_OFFSET\n"
                         "       imagetool copy STREAM OUTPUT STREAM_OFFSET\n"
                         "       imagetool wrap LOADER OUTPUT\n";

// The loader prints the notice as a format, in one literal run.
Bytes notice_line(const std::string &text)
{
    const auto refuse = [&](const char *characters, const std::string &what) {
        if (const size_t at = text.find_first_of(characters); at != std::string::npos)
            throw std::runtime_error("NOTICE: byte " + std::to_string(at + 1) + " is " + what);
    };
    refuse("%", "a \"%\", which the loader would take for a conversion");
    refuse("\n\r", "a line break, and the notice is one line");

    const std::string line = text + '\n';
    if (line.size() > FIELD_BUFFER_SIZE)
        throw std::runtime_error("NOTICE: " + std::to_string(line.size()) +
                                 " bytes with its newline, over the limit of " +
                                 std::to_string(FIELD_BUFFER_SIZE));
    return Bytes(line.begin(), line.end());
}

// The link asserts this too, but can name neither the file nor the figure. The limit is a whole
// number of cache lines, so rounding the image up to one changes nothing.
void check_copy_limit(const std::string &input, size_t image_size)
{
    if (image_size > KERNEL_REGION_SIZE)
        throw std::runtime_error(input + ": makes a loader image of " + std::to_string(image_size) +
                                 " bytes, over the copy limit of " +
                                 std::to_string(KERNEL_REGION_SIZE));
}

} // namespace

int main(int argc, char **argv)
try {
    const std::string step = argc > 1 ? argv[1] : "";
    if (step == "notice" && argc == 4) {
        write_file(argv[3], notice_line(argv[2]));
    } else if ((step == "pack" || step == "copy") && argc == 5) {
        const Bytes stream = step == "pack"
                                 ? pack_kernel(read_file(argv[2], 1, KERNEL_REGION_SIZE))
                                 : read_file(argv[2], STREAM_HEADER_SIZE, KERNEL_REGION_SIZE);
        check_copy_limit(argv[2], std::stoul(argv[4]) + stream.size());
        write_file(argv[3], stream);
    } else if (step == "wrap" && argc == 4) {
        write_file(argv[3], wrap_loader(read_file(argv[2], 1, KERNEL_REGION_SIZE)));
    } else {
        std::cerr << USAGE;
        return 2;
    }
    return 0;
} catch (const std::exception &error) {
    std::cerr << "error: " << error.what() << '\n';
    return 1;
}
