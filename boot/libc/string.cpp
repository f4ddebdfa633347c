#include <string.h>

// Byte by byte will do: the decoder copies only the last few bytes of a stream that is cut short.
void *memcpy(void *destination, const void *source, size_t count)
{
    for (size_t i = 0; i < count; i++)
        static_cast<char *>(destination)[i] = static_cast<const char *>(source)[i];
    return destination;
}
