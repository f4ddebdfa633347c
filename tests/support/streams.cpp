/*
 * Makes LZMA streams to test with, either by running xz or by writing them decision by decision.
 * In StreamWriter, literals(), match() and short_repeat() break each step into bits, and bit()
 * narrows the interval given by low and range to code them. normalise() and shift_out() move
 * finished bytes into data. finish() flushes the rest and adds the 13-byte header, whose fields
 * the with_ functions can then change.
 */
#include "tests/support/streams.h"

#include "tests/support/shell.h"

#include <algorithm>
#include <bit>
#include <random>

namespace
{

// The lowest byte goes first: 0x800000 in four bytes becomes 00 00 80 00. A stream too short for
// the field makes at() throw.
Bytes with_field(Bytes stream, size_t offset, size_t size, uint64_t value)
{
    for (size_t i = 0; i < size; i++)
        stream.at(offset + i) = static_cast<uint8_t>(value >> 8 * i);
    return stream;
}

} // namespace

Bytes sample_kernel(size_t size)
{
    // Seeding with the size gives the same bytes for the same size on each run.
    std::mt19937 random(size);
    Bytes kernel = {0};
    size_t distance = 1;
    while (kernel.size() < size) {
        for (size_t count = random() % 8; count > 0; count--)
            kernel.push_back(static_cast<uint8_t>(random()));
        // One time in three the old distance stays, so repeated distances occur too. A copy may be
        // longer than its distance and then reads bytes it has just added.
        if (random() % 3 != 0)
            distance = 1 + random() % kernel.size();
        for (size_t count = random() % 24; count > 0; count--)
            kernel.push_back(kernel[kernel.size() - distance]);
    }
    return first_bytes(kernel, size);
}

Bytes xz_stream(const Bytes &kernel, const std::string &options)
{
    const Folder folder;
    must(run({"xz", "--format=lzma", "--lzma1=" + options, folder.put("kernel", kernel)}));
    // xz marks the size as unknown in this format, so the real one is filled in.
    return with_size(read_file(folder / "kernel.lzma"), kernel.size());
}

Bytes with_properties(Bytes stream, uint8_t properties)
{
    return with_field(std::move(stream), 0, 1, properties);
}

Bytes with_dictionary(Bytes stream, uint32_t size)
{
    return with_field(std::move(stream), 1, 4, size);
}

Bytes with_size(Bytes stream, uint64_t size)
{
    return with_field(std::move(stream), 5, 8, size);
}

Bytes first_bytes(const Bytes &bytes, size_t count)
{
    return Bytes(bytes.begin(), bytes.begin() + std::min(count, bytes.size()));
}

Bytes tiny_stream()
{
    return StreamWriter().literals("K").finish(1);
}

StreamWriter &StreamWriter::literals(const std::string &text)
{
    // One plain tree serves all literals, as the zero properties byte from finish() asks for no
    // literal contexts. The state is not moved here, so text belongs before any match.
    for (uint8_t byte : text) {
        bit("is match", state, 0);
        tree("literal", 8, byte);
    }
    return *this;
}

StreamWriter &StreamWriter::match(uint64_t distance, uint32_t length)
{
    bit("is match", state, 1);
    bit("is repeat", state, 0);
    state = state < 7 ? 7 : 10;

    // Lengths 2 to 9 and 10 to 17 take three bits each, and from 18 on eight bits. Length 10 is
    // coded as middle length 0.
    bit("length over 9", 0, length > 9);
    if (length > 9)
        bit("length over 17", 0, length > 17);
    if (length > 17)
        tree("long length", 8, length - 18);
    else
        tree(length > 9 ? "middle length" : "short length", 3, (length - 2) % 8);

    // A slot gives the two top bits of the distance less one, and how many more follow.
    const auto value = static_cast<uint32_t>(distance - 1);
    // Distance 101 gives the value 100, which is seven bits wide. So five more follow, and the
    // slot is 2 * 5 + 3 = 13.
    const int more = value < 4 ? 0 : std::bit_width(value) - 2;
    const uint32_t slot = 2 * more + (value >> more);
    tree("slot for length " + std::to_string(std::min(length, 5u)), 6, slot);
    if (slot < 14) {
        tree("rest of slot " + std::to_string(slot), more, value, true);
        return *this;
    }
    // From slot 14 on, the bits above the lowest four are coded at even odds, by halving the range
    // with no model.
    for (int i = more - 1; i >= 4; i--) {
        range >>= 1;
        low += value >> i & 1 ? range : 0;
        normalise();
    }
    tree("alignment", 4, value, true);
    return *this;
}

StreamWriter &StreamWriter::short_repeat()
{
    bit("is match", state, 1);
    bit("is repeat", state, 1);
    bit("is older distance", state, 0);
    bit("is long repeat", state, 0);
    state = state < 7 ? 9 : 11;
    return *this;
}

Bytes StreamWriter::finish(uint32_t kernel_size, uint32_t final_code) const
{
    // Working on a copy leaves the writer free to go on. Four shifts empty the 32 bits of low, and
    // final_code is what the decoder's code is left holding.
    StreamWriter end = *this;
    end.low += final_code;
    for (int i = 0; i < 4; i++)
        end.shift_out();
    end.data.insert(end.data.begin(), 13, 0);
    return with_size(with_dictionary(end.data, 8 << 20), kernel_size);
}

void StreamWriter::bit(const std::string &model, uint32_t context, bool value)
{
    // A model starts at 1024 of 2048, even odds. A zero takes the lower part of the range and
    // moves it to 1056, a one takes the upper part and moves it to 992.
    uint32_t &probability = probabilities.try_emplace({model, context}, 1024).first->second;
    const uint32_t bound = (range >> 11) * probability;
    if (value) {
        low += bound;
        range -= bound;
        probability -= probability >> 5;
    } else {
        range = bound;
        probability += (2048 - probability) >> 5;
    }
    normalise();
}

void StreamWriter::tree(const std::string &model, int width, uint32_t value, bool low_bit_first)
{
    // The leading 1 keeps prefixes of different lengths apart: the bits 1, 0 lead through nodes 1,
    // 3 and 6.
    uint32_t node = 1;
    for (int i = 0; i < width; i++) {
        const bool next = value >> (low_bit_first ? i : width - 1 - i) & 1;
        bit(model, node, next);
        node = 2 * node + next;
    }
}

void StreamWriter::normalise()
{
    just_normalised = range < 1 << 24;
    if (just_normalised) {
        range <<= 8;
        shift_out();
    }
}

void StreamWriter::shift_out()
{
    // Bit 32 of low is a carry into bytes already written. It runs back through each ff, so 12 ff
    // becomes 13 00.
    bool carry = low >> 32;
    for (auto byte = data.rbegin(); carry; ++byte)
        carry = ++*byte == 0;
    data.push_back(static_cast<uint8_t>(low >> 24));
    low = (low & 0xffffff) << 8;
}
