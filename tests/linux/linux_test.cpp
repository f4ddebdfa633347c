// The loader at its real job.
#include "tests/support/image.h"

#include <gtest/gtest.h>
#include <iostream>
#include <utility>

TEST(Linux, BootsAndFindsItsDeviceTree)
{
    const Bytes kernel = read_file(setting("KESTRUM_LINUX"));
    ASSERT_GT(kernel.size(), 10'000'000u) << "it has to outgrow the 8 MiB dictionary";

    Board board;
    const Outcome loader = boot(board, make_image(kernel).segment);
    ASSERT_EQ(loader.end, End::kernel_entered) << loader.text;
    EXPECT_EQ(std::exchange(board.uart.sent, ""), SAYS_STARTING);
    EXPECT_TRUE(ram_bytes(board, KERNEL_LOAD_ADDR, kernel.size()) == kernel);

    board.budget = 200'000'000;
    const Outcome end = board.run_kernel();
    std::cout << board.uart.sent << "[board] " << end.text << '\n';
    EXPECT_PRED2(contains, board.uart.sent, "Linux version 6.1");
    // The name stands only in the device tree, which is the payload's last bytes.
    EXPECT_PRED2(contains, board.uart.sent, "machine is TP-Link TL-WR1043ND Version 1");
    EXPECT_PRED2(contains, end.text, "that this board lacks");
}
