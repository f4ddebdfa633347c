/*
 * Runs commands through the shell with their output collected, and gives tests temporary folders
 * to work in. run() reports failure in its result, and must() turns that into an exception.
 */
#include "tests/support/shell.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

Finished run(const Words &command)
{
    std::string line = "exec 2>&1";
    for (const std::string &word : command) {
        // A quote inside a word closes the quoting, adds an escaped quote and opens it again: it's
        // becomes 'it'\''s'.
        line += " '";
        for (char c : word)
            line += c == '\'' ? "'\\''" : std::string(1, c);
        line += '\'';
    }

    // The "e" closes this end of the pipe in programs started later.
    FILE *pipe = popen(line.c_str(), "re");
    if (!pipe)
        throw std::runtime_error("cannot run " + line);
    std::string output;
    // Reading to the end before pclose() lets the command finish writing.
    for (int c; (c = std::fgetc(pipe)) != EOF;)
        output += static_cast<char>(c);
    return {pclose(pipe) == 0, output};
}

std::string must(const Finished &finished)
{
    if (!finished.ok)
        throw std::runtime_error("a command failed:\n" + finished.output);
    return finished.output;
}

std::string setting(const char *name)
{
    const char *value = std::getenv(name);
    if (!value)
        throw std::runtime_error(std::string(name) + " is not set: run this through make");
    return value;
}

Folder::Folder() : path(std::filesystem::temp_directory_path() / "kestrum-XXXXXX")
{
    // mkdtemp() replaces the six X's in path itself.
    if (!mkdtemp(path.data()))
        throw std::runtime_error("cannot make " + path);
}

Folder::~Folder()
{
    // A destructor must not throw, so a failed removal is let go.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string Folder::put(const std::string &name, const Bytes &bytes) const
{
    write_file(*this / name, bytes);
    return *this / name;
}
