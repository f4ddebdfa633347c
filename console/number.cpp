#include "console/number.h"

namespace
{

char digit_character(uint32_t digit, bool upper_case)
{
    if (digit < 10)
        return static_cast<char>('0' + digit);
    return static_cast<char>((upper_case ? 'A' : 'a') + digit - 10);
}

void reverse(char *bytes, int32_t count)
{
    for (int32_t low = 0, high = count - 1; low < high; low++, high--) {
        const char byte = bytes[low];
        bytes[low] = bytes[high];
        bytes[high] = byte;
    }
}

} // namespace

// Division gives the last digit first, so the field is written backwards and then turned round.
// flatten takes the helpers in, so that this calls nothing.
[[gnu::flatten]] int32_t format_number(char *buffer, uint32_t value, uint32_t base,
                                       uint32_t negative, int32_t width, uint32_t left_adjust,
                                       char pad, uint32_t upper_case)
{
    int32_t length = 0;
    const auto fill = [&](char byte, int32_t up_to) {
        while (length < up_to)
            buffer[length++] = byte;
    };

    do {
        buffer[length++] = digit_character(value % base, upper_case);
        value /= base;
    } while (value != 0);

    if (negative) {
        // Zeros go between the sign and the digits; any other padding goes outside the sign.
        if (!left_adjust && pad == '0' && width > 0)
            fill('0', width - 1);
        buffer[length++] = '-';
    }

    if (left_adjust) {
        reverse(buffer, length);
        fill(' ', width);
    } else {
        fill(pad, width);
        reverse(buffer, length);
    }
    return length;
}
