// Kernels and LZMA streams to feed the loader with.
#pragma once

#include "image/file.h"

#include <map>
#include <string>

// Random bytes mixed with repeats from near and far, so that a stream of it has every symbol.
Bytes sample_kernel(size_t size);

// As xz packs it, which is with an end marker, but with the true size in the header.
Bytes xz_stream(const Bytes &kernel, const std::string &options = "lc=1,lp=2,pb=2");

// The same stream with one header field changed.
Bytes with_properties(Bytes stream, uint8_t properties);
Bytes with_dictionary(Bytes stream, uint32_t size);
Bytes with_size(Bytes stream, uint64_t size);

Bytes first_bytes(const Bytes &bytes, size_t count);

// Writes a stream symbol by symbol, for those that no real encoder would write. lc, lp and pb are
// 0, and literals must come before anything else, which leaves out most of the format's contexts.
class StreamWriter
{
public:
    StreamWriter &literals(const std::string &text);
    StreamWriter &match(uint64_t distance, uint32_t length);
    StreamWriter &short_repeat();
    StreamWriter &end_marker() { return match(uint64_t{1} << 32, 2); }

    // `final_code` is what the decoder's range code is left holding; an encoder leaves 0.
    Bytes finish(uint32_t kernel_size, uint32_t final_code = 0) const;

    // Whether the last byte of the stream is there only for the closing normalisation.
    bool ends_in_normalisation() const { return just_normalised; }

private:
    void bit(const std::string &model, uint32_t context, bool value);
    void tree(const std::string &model, int width, uint32_t value, bool low_bit_first = false);
    void normalise();
    void shift_out();

    std::map<std::pair<std::string, uint32_t>, uint32_t> probabilities;
    Bytes data = {0};
    uint64_t low = 0;
    uint32_t range = UINT32_MAX;
    uint32_t state = 0;
    bool just_normalised = false;
};

// A valid stream of a one-byte kernel, for tests that are not about the stream.
Bytes tiny_stream();
