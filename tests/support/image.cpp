/*
 * Runs the project's own make in a folder and loads the result into an Image: the boot segment
 * from boot.elf and the symbol addresses from loader.elf. make_image() and make_link() do this in
 * a temporary folder. All the make calls start from fresh_make(), and make_command() adds the
 * output folder and the objects already built.
 */
#include "tests/support/image.h"

#include "tests/support/streams.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace
{

// The Image is read in full before the folder is deleted on return.
Image make_from(const std::string &goal, const std::string &variable, const Bytes &input)
{
    const Folder out;
    must(make(out, {goal, variable + '=' + out.put("input", input), "NOTICE=" + TEST_NOTICE}));
    return Image(out);
}

} // namespace

Image::Image(const Folder &folder) : segment(read_boot_image(folder / "boot.elf"))
{
    std::istringstream table(cross_tool("readelf", {"-sW", folder / "loader.elf"}));
    for (std::string line; std::getline(table, line);) {
        std::string skip, name;
        uint32_t value, size;
        // A row reads number, value in hex, size in decimal, four columns to skip, then the name.
        // Headings and nameless symbols fail to parse and are left out.
        if (std::istringstream(line) >> skip >> std::hex >> value >> std::dec >> size >> skip >>
            skip >> skip >> skip >> name)
            symbols[name] = {value, value + size};
    }
}

Image Image::with_stream(const Bytes &stream) const
{
    // The stream is the last thing in the segment, so an equal length lets it be overwritten in
    // place with no address moving.
    if (stream.size() != (*this)["LOADER_IMAGE_END"] - (*this)["PAYLOAD_STREAM_START"])
        throw std::runtime_error("a stream of another length needs another link");
    Image image = *this;
    std::ranges::copy_backward(stream, image.segment.bytes.end());
    return image;
}

Words fresh_make()
{
    return {"env", "-uMAKEFLAGS", "-uMAKELEVEL", "-uKERNEL", "-uSTREAM", "-uNOTICE", "make"};
}

Words make_command(const Folder &out, const Words &arguments)
{
    const std::string objects = setting("KESTRUM_OBJ");
    // --assume-old keeps the settings file from causing a rebuild of the borrowed objects. The
    // caller's arguments come last, so they win over these.
    const Words built = {"KESTRUM_OBJ=" + objects, "KESTRUM_TOOLS=" + setting("KESTRUM_TOOLS"),
                         "--assume-old=" + objects + "/settings"};
    return fresh_make() + Words{"O=" + out.path} + built + arguments;
}

Finished make(const Folder &out, const Words &arguments)
{
    return run(make_command(out, arguments));
}

Image make_image(const Bytes &kernel)
{
    return make_from("image", "KERNEL", kernel);
}

Image make_link(const Bytes &stream)
{
    return make_from("link", "STREAM", stream);
}

const Image &tiny_image()
{
    static const Image image = make_link(tiny_stream());
    return image;
}

// sh takes the first word after the script as $0, here the tool's name, and the rest as "$@". Only
// the unquoted prefix is split into words.
std::string cross_tool(const std::string &name, const Words &arguments)
{
    // CROSS_COMPILE may be several words, as with a compiler cache in front.
    return must(run(Words{"sh", "-c", "LC_ALL=C ${CROSS_COMPILE}$0 \"$@\"", name} + arguments));
}

Bytes ram_bytes(Board &board, uint32_t address, size_t size)
{
    const auto bytes = board.ram.bytes(address, size);
    return Bytes(bytes.begin(), bytes.end());
}
