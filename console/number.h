// Numbers as text.
#pragma once

#include <stdint.h>

// Writes `value` in `base` (2 or more) as a field of at least `width` bytes, and returns the
// field's length. The caller sees to it that `buffer` holds that many; no NUL follows them.
// A flag is set by any word but 0. A left-adjusted field is filled with spaces, whatever `pad` is.
extern "C" int32_t format_number(char *buffer, uint32_t value, uint32_t base, uint32_t negative,
                                 int32_t width, uint32_t left_adjust, char pad,
                                 uint32_t upper_case);
