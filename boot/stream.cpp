/*
 * Keeps the reading position in the payload and takes its header apart. stream_read_header must
 * run first: it sets the cursor and the count, and leaves them at the range-coded data for the
 * decoder.
 */
#include "boot/stream.h"

#include "boot/memory_map.h"

#include <LzmaDec.h>

const uint8_t *stream_cursor;
uint32_t stream_remaining;
uint32_t kernel_size;
DecoderState decoder_state;

// Tests no bound: the build refuses a stream that is shorter than its header.
extern "C" uint8_t stream_read_byte()
{
    stream_remaining--;
    return *stream_cursor++;
}

static uint32_t read_little_endian_word()
{
    uint32_t word = 0;
    for (int shift = 0; shift < 32; shift += 8)
        word |= uint32_t{stream_read_byte()} << shift;
    return word;
}

HeaderVerdict stream_read_header()
{
    stream_cursor = PAYLOAD_STREAM_START;
    // Subtracted as integers, because the symbols are declared as two separate arrays.
    stream_remaining = reinterpret_cast<uintptr_t>(LOADER_IMAGE_END) -
                       reinterpret_cast<uintptr_t>(PAYLOAD_STREAM_START);

    uint8_t block[LZMA_PROPS_SIZE];
    for (uint8_t &byte : block)
        byte = stream_read_byte();
    kernel_size = read_little_endian_word();
    // Read only to move the cursor on to offset 13.
    read_little_endian_word(); // the high half of the size

    CLzmaProps properties;
    // A properties byte of 0x5d is 93, or 3 + 9 * 0 + 45 * 2, giving lc 3, lp 0 and pb 2; 225 and
    // above are rejected.
    if (LzmaProps_Decode(&properties, block, sizeof block) != SZ_OK)
        return HeaderVerdict::rejected;

    decoder_state.lc = properties.lc;
    decoder_state.lp = properties.lp;
    decoder_state.pb = properties.pb;
    return HeaderVerdict::accepted;
}
