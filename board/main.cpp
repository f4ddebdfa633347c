// Boots an image on the emulated board, with the serial console on standard output.
// It succeeds if the loader enters the kernel; how far the kernel then gets is only reported.
#include "board/monitor.h"

#include <iostream>

namespace
{

constexpr uint64_t KERNEL_BUDGET = 200'000'000;

// The wire has a CR beside each LF, which a terminal or a log is better without.
void show_console(Uart &uart)
{
    std::erase(uart.sent, '\r');
    std::cout << uart.sent << std::flush;
    uart.sent.clear();
}

} // namespace

int main(int argc, char **argv)
try {
    if (argc != 2) {
        std::cerr << "usage: emulator BOOT_IMAGE\n";
        return 2;
    }

    Board board;
    // A large kernel takes a while, so show the text as it comes.
    board.on_access = [&](const Access &) {
        if (!board.uart.sent.empty())
            show_console(board.uart);
    };
    const Outcome loader = boot(board, read_boot_image(argv[1]));
    show_console(board.uart);
    if (loader.end != End::kernel_entered) {
        std::cerr << "[board] the loader failed: " << loader.text << '\n';
        return 1;
    }

    board.budget = KERNEL_BUDGET;
    const Outcome kernel = board.run_kernel();
    show_console(board.uart);
    std::cerr << "[board] end of the kernel's run: " << kernel.text << '\n';
    return 0;
} catch (const std::exception &error) {
    std::cerr << "error: " << error.what() << '\n';
    return 1;
}
