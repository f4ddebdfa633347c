#include "image/file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>

namespace
{

[[noreturn]] void fail(const std::string &path, const std::string &why)
{
    throw std::runtime_error(path + ": " + why);
}

} // namespace

Bytes read_file(const std::string &path, size_t least, size_t most)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        fail(path, std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        fail(path, S_ISDIR(status.st_mode) ? "is a folder, not a file" : "is not a regular file");

    const auto size = static_cast<size_t>(status.st_size);
    if (size < least)
        fail(path, std::to_string(size) + " bytes, below the minimum of " + std::to_string(least));
    if (size > most)
        fail(path, std::to_string(size) + " bytes, over the limit of " + std::to_string(most));

    Bytes bytes(size);
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file.read(reinterpret_cast<char *>(bytes.data()), status.st_size))
        fail(path, std::string("cannot read: ") + (errno ? std::strerror(errno) : "it ends early"));
    return bytes;
}

void write_file(const std::string &path, const Bytes &bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char *>(bytes.data()), std::ssize(bytes));
    file.close();
    if (!file)
        fail(path, "cannot write " + std::to_string(bytes.size()) + " bytes: " + strerror(errno));
}
