// The formatting engine. The grammar is in console.h.
#include "console/console.h"
#include "console/halt.h"
#include "console/number.h"
#include "console/uart.h"

#include <stdarg.h>

// The linker script places each string by its name.
inline constexpr char MSG_END_OF_OUTPUT[] = "";
inline constexpr char MSG_FATAL[] = "fatal error in lp_Print!";

namespace
{

struct Directive {
    bool left_adjust = false;
    char pad = ' ';
    int32_t width = 0;
    char conversion = '\0';
};

void output(const char *data, int32_t length)
{
    console_write(0, data, length);
}

void stop_unless_it_fits(int32_t length)
{
    if (length > FIELD_BUFFER_SIZE) {
        output(MSG_FATAL, sizeof MSG_FATAL - 1);
        loop_for_ever();
    }
}

// The number of bytes before the first `stop` or NUL.
int32_t length_up_to(const char *text, char stop)
{
    int32_t length = 0;
    while (text[length] != stop && text[length] != '\0')
        length++;
    return length;
}

bool skip(const char *&cursor, char expected)
{
    if (*cursor != expected)
        return false;
    cursor++;
    return true;
}

// A number stops growing once it is too large for a field, so that no run of digits can wrap it.
int32_t parse_digits(const char *&cursor)
{
    int32_t number = 0;
    for (; *cursor >= '0' && *cursor <= '9'; cursor++) {
        if (number <= FIELD_BUFFER_SIZE)
            number = number * 10 + (*cursor - '0');
    }
    return number;
}

// Reads what follows a "%", and leaves `cursor` on the conversion character.
Directive parse_directive(const char *&cursor)
{
    Directive directive;
    skip(cursor, 'l');
    directive.left_adjust = skip(cursor, '-');
    directive.pad = skip(cursor, '0') ? '0' : ' ';
    directive.width = parse_digits(cursor);
    if (skip(cursor, '.'))
        parse_digits(cursor);
    directive.conversion = *cursor;
    return directive;
}

void print_number(char *field, const Directive &directive, uint32_t value, uint32_t base,
                  bool negative = false)
{
    // A number's own text is at most 32 bytes, so only the width can overrun the field.
    stop_unless_it_fits(directive.width);
    output(field, format_number(field, value, base, negative, directive.width,
                                directive.left_adjust, directive.pad, directive.conversion == 'X'));
}

void print_text(char *field, const Directive &directive, const char *text, int32_t text_length)
{
    const int32_t length = directive.width > text_length ? directive.width : text_length;
    stop_unless_it_fits(length);

    const int32_t start = directive.left_adjust ? 0 : length - text_length;
    for (int32_t i = 0; i < length; i++)
        field[i] = ' ';
    for (int32_t i = 0; i < text_length; i++)
        field[start + i] = text[i];
    output(field, length);
}

} // namespace

// noipa keeps it one function with these two arguments, for a debugger to break on.
[[gnu::noipa]] void lp_Print(const char *format, const uint32_t *args)
{
    char field[FIELD_BUFFER_SIZE];

    for (;;) {
        const int32_t run = length_up_to(format, '%');
        stop_unless_it_fits(run);
        output(format, run);
        format += run;
        if (!skip(format, '%'))
            break;

        const Directive directive = parse_directive(format);
        switch (directive.conversion) {
        case 'd':
        case 'D': {
            const uint32_t word = *args++;
            const bool negative = static_cast<int32_t>(word) < 0;
            print_number(field, directive, negative ? -word : word, 10, negative);
            break;
        }
        case 'u':
        case 'U':
            print_number(field, directive, *args++, 10);
            break;
        case 'o':
        case 'O':
            print_number(field, directive, *args++, 8);
            break;
        case 'b':
            print_number(field, directive, *args++, 2);
            break;
        case 'x':
        case 'X':
            print_number(field, directive, *args++, 16);
            break;
        case 'c': {
            const char character = static_cast<char>(*args++);
            print_text(field, directive, &character, 1);
            break;
        }
        case 's': {
            const char *string = reinterpret_cast<const char *>(*args++);
            print_text(field, directive, string, length_up_to(string, '\0'));
            break;
        }
        case '\0':
            continue; // The format ends inside the directive: do not step over its NUL.
        default:
            output(format, 1);
        }
        format++;
    }
    output(MSG_END_OF_OUTPUT, 1);
}

void console_printf(const char *format, ...)
{
    // In the o32 ABI the variable arguments are consecutive words, and a va_list is their address.
    va_list args;
    va_start(args, format);
    lp_Print(format, static_cast<const uint32_t *>(args));
    va_end(args);
}
