// Other programs, and folders for them to work in.
#pragma once

#include "image/file.h"

#include <string>
#include <vector>

using Words = std::vector<std::string>;

inline Words operator+(Words first, const Words &second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

struct Finished {
    bool ok;
    std::string output; // standard output and standard error together
};

// Each word reaches the program as it is.
Finished run(const Words &command);

// Returns the output, or throws it if the program failed.
std::string must(const Finished &finished);

// A variable that the Makefile exports.
std::string setting(const char *name);

// A new folder, which goes away with this object.
class Folder
{
public:
    Folder();
    ~Folder();
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;

    std::string operator/(const std::string &name) const { return path + '/' + name; }

    // Writes a file here and returns its path.
    std::string put(const std::string &name, const Bytes &bytes) const;

    std::string path;
};

inline Bytes bytes_of(const std::string &text)
{
    return Bytes(text.begin(), text.end());
}

inline bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}
