// Boot images, made by the same make commands that a user types.
#pragma once

#include "board/monitor.h"
#include "boot/memory_map.h"
#include "tests/support/shell.h"

#include <map>

struct Range {
    uint32_t start;
    uint32_t end;

    bool holds(uint32_t address, uint32_t size = 1) const
    {
        return address >= start && uint64_t{address} + size <= end;
    }
};

struct Image {
    // Reads what a make command left in the folder.
    explicit Image(const Folder &folder);

    // The link address of a symbol.
    uint32_t operator[](const std::string &name) const { return symbols.at(name).start; }

    // Much quicker than a new link, for a stream of the same length.
    Image with_stream(const Bytes &stream) const;

    Segment segment;
    std::map<std::string, Range> symbols;
};

// make, with none of the settings of the make that started this program.
Words fresh_make();

// The same with O=`out`, but using the objects and tools that are already built.
Words make_command(const Folder &out, const Words &arguments);
Finished make(const Folder &out, const Words &arguments);

Image make_image(const Bytes &kernel);
Image make_link(const Bytes &stream);

// Around tiny_stream(), linked once.
const Image &tiny_image();

std::string cross_tool(const std::string &name, const Words &arguments);

Bytes ram_bytes(Board &board, uint32_t address, size_t size);

// What the console shows for each of the three ends of a boot, when the notice is TEST_NOTICE.
inline const std::string TEST_NOTICE = "Under test";
inline const std::string GREETING =
    "\n\r\n\rKestrum kernel loader for AR7XXX/AR9XXX\n\r" + TEST_NOTICE + "\n\r";
inline const std::string SAYS_STARTING =
    GREETING + "Decompressing kernel... done!\n\rStarting kernel at 80060000...\n\r\n\r";
inline const std::string SAYS_BAD_HEADER =
    GREETING + "Incorrect LZMA stream properties!\n\r\n\rSystem halted!\n\r";
inline const std::string SAYS_DATA_ERROR =
    GREETING + "Decompressing kernel... failed, data error!\n\r\n\rSystem halted!\n\r";
