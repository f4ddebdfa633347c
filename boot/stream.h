// The payload stream: an LZMA-alone header, then range-coded data up to the image's last byte.
//
//   offset 0   properties byte, lc + 9 * lp + 45 * pb
//          1   dictionary size, 32 bits, little-endian (not used)
//          5   size of the kernel, 64 bits, little-endian (the high half is not used)
//         13   range-coded data
#pragma once

#include <stdint.h>

struct DecoderState {
    uint32_t lc; // literal context bits, 0 to 8
    uint32_t lp; // literal position bits, 0 to 4
    uint32_t pb; // position bits, 0 to 4
    uint32_t *probabilities;
};

// The next unread byte, and the count from there to LOADER_IMAGE_END.
extern const uint8_t *stream_cursor;
extern uint32_t stream_remaining;

// What the header says.
extern uint32_t kernel_size;
extern DecoderState decoder_state;

enum class HeaderVerdict { accepted, rejected };

// Reads the whole header and sets kernel_size, then judges the properties byte alone.
// lc, lp and pb are set only if it is accepted.
extern "C" HeaderVerdict stream_read_header();
