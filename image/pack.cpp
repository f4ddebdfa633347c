#include "image/pack.h"

#include <lzma.h>
#include <stdexcept>

namespace
{

void put_little_endian(Bytes &bytes, uint64_t value, int size)
{
    for (int i = 0; i < size; i++)
        bytes.push_back(static_cast<uint8_t>(value >> 8 * i));
}

} // namespace

Bytes pack_kernel(const Bytes &kernel)
{
    lzma_options_lzma options{};
    lzma_lzma_preset(&options, 6);
    options.dict_size = 8 << 20;
    // MIPS code is made of words: a byte's place in its word says more than the byte before it.
    options.lc = 1;
    options.lp = 2;
    options.pb = 2;
    options.ext_flags = 0; // no end marker, which only LZMA1EXT can leave out
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

    Bytes stream;
    put_little_endian(stream, options.lc + 9 * options.lp + 45 * options.pb, 1);
    put_little_endian(stream, options.dict_size, 4);
    put_little_endian(stream, kernel.size(), 8);

    // Random bytes grow by about 1.4%, so this is ample; too little would be an error below.
    size_t end = stream.size();
    stream.resize(end + kernel.size() * 3 / 2 + 128);
    const lzma_ret result = lzma_raw_buffer_encode(filters, nullptr, kernel.data(), kernel.size(),
                                                   stream.data(), &end, stream.size());
    if (result != LZMA_OK)
        throw std::runtime_error("liblzma failed with error " + std::to_string(result));
    stream.resize(end);
    return stream;
}
