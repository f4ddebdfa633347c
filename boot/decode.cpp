#include "boot/decode.h"

#include "boot/memory_map.h"
#include "boot/stream.h"

#include <LzmaDec.h>

namespace
{

// What the library leaves in remainLen after an end marker: one more than the longest match.
// It keeps the name, kMatchSpecLenStart, to itself.
constexpr unsigned END_MARKER_SEEN = 274;

// Returns whether the kernel's region is now full. The library calls it OK, too, when it has used
// up its input and would like more.
bool feed(CLzmaDec &decoder, const uint8_t *input, SizeT length)
{
    ELzmaStatus status;
    const SRes result =
        LzmaDec_DecodeToDic(&decoder, decoder.dicBufSize, input, &length, LZMA_FINISH_ANY, &status);
    return result == SZ_OK && status != LZMA_STATUS_NEEDS_MORE_INPUT;
}

} // namespace

DecodeVerdict decode_kernel()
{
    decoder_state.probabilities = prob_workspace;
    const uint8_t *const input = stream_cursor;
    const uint32_t length = stream_remaining;
    if (length == 0)
        return DecodeVerdict::data_error;

    // The output is its own dictionary, so a match may reach back to the kernel's first byte,
    // whatever dictionary size the header gave.
    CLzmaDec decoder;
    decoder.prop = {decoder_state.lc, decoder_state.lp, decoder_state.pb, UINT32_MAX};
    decoder.probs = decoder_state.probabilities;
    decoder.dic = reinterpret_cast<uint8_t *>(KERNEL_LOAD_ADDR);
    decoder.dicBufSize = kernel_size;
    LzmaDec_Init(&decoder);

    // The first range-coded byte carries nothing, but the library insists on 0: give it one.
    const uint8_t zero = 0;
    feed(decoder, &zero, 1);
    const bool full = feed(decoder, input + 1, length - 1);

    // An end marker is success even where the library objects to the range code left after it.
    const bool ended = decoder.remainLen == END_MARKER_SEEN;
    return full || ended ? DecodeVerdict::success : DecodeVerdict::data_error;
}
