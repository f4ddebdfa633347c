// Whole files, on the host. A failure is thrown as a message that names the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Refuses a file of fewer than `least` or more than `most` bytes, before reading any.
Bytes read_file(const std::string &path, size_t least = 0, size_t most = SIZE_MAX);

void write_file(const std::string &path, const Bytes &bytes);
