// The steps of a boot, from the banner to the moment before the jump.
#include "boot/cache.h"
#include "boot/decode.h"
#include "boot/memory_map.h"
#include "boot/messages.h"
#include "boot/stream.h"
#include "console/console.h"
#include "console/halt.h"

uint32_t kernel_load_addr;

extern "C" [[noreturn]] void halt_system()
{
    console_printf(MSG_HALTED);
    loop_for_ever();
}

// A larger kernel would be decoded over the running loader. With an empty one, the cache walk
// would end a line before it starts, and so cross the whole address space.
static bool kernel_fits()
{
    return kernel_size >= 1 && kernel_size <= KERNEL_REGION_SIZE;
}

// The body of boot_main. Returns the address of a kernel that is ready to run, or halts.
extern "C" uint32_t boot_flow()
{
    console_printf(MSG_BANNER);
    console_printf(MSG_NOTICE);
    kernel_load_addr = KERNEL_LOAD_ADDR;

    if (stream_read_header() == HeaderVerdict::rejected || !kernel_fits()) {
        console_printf(MSG_BAD_PROPERTIES);
        halt_system();
    }

    console_printf(MSG_DECOMPRESSING);
    if (decode_kernel() == DecodeVerdict::data_error) {
        console_printf(MSG_FAILED);
        console_printf(MSG_DATA_ERROR);
        halt_system();
    }
    console_printf(MSG_DONE);

    const uint32_t entry = kernel_load_addr;
    cache_make_coherent(entry, kernel_size);
    console_printf(MSG_STARTING, entry);
    return entry;
}
