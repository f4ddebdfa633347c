// The default kernel of `make run`: it shows the four words that it was handed, and stops.
// It borrows the loader's console code, and runs on the stack that the loader left.
#include "console/console.h"
#include "console/halt.h"

extern "C" [[gnu::section(".text.entry")]] void kernel_entry(uint32_t a0, uint32_t a1, uint32_t a2,
                                                             uint32_t a3)
{
    console_printf("Hello from the demo kernel: a0=%08x a1=%08x a2=%08x a3=%08x\n", a0, a1, a2, a3);
    loop_for_ever();
}
