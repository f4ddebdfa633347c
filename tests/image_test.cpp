// The files that the build makes, as readelf and xz see them.
#include "console/uart.h"
#include "tests/support/image.h"
#include "tests/support/streams.h"

#include <gtest/gtest.h>
#include <sstream>

namespace
{

using namespace std::string_literals;

// Builds the loader in folders of the tests' own and checks the resulting files through binutils,
// xz and their raw bytes. The Layout tests compare addresses, strings and sections with values
// worked out from the size of the image, and check_boot_image() repeats this for boot.elf after
// each link that changes the stream's length. Further tests add a forbidden section and expect the
// link to refuse it, and pack a kernel to look at the stream's header and end.
uint32_t round_up(uint32_t value, uint32_t step)
{
    return (value + step - 1) / step * step;
}

// Cuts the text off at 199 characters. The values go straight to snprintf, so their types must fit
// the pattern.
std::string format(const char *pattern, auto... values)
{
    char text[200];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

// With one space for each run of white space, so that columns do not matter.
std::string squeezed(const std::string &text)
{
    std::istringstream words(text);
    // A blank at both ends lets a search for ' ' + line + ' ' match whole words only, so that a 1
    // is not found inside 11.
    std::string result = " ";
    for (std::string word; words >> word;)
        result += word + ' ';
    return result;
}

// An end past the data means up to its last byte, and a start past it gives an empty result;
// without min() the iterator would leave the buffer.
Bytes slice(const Bytes &bytes, size_t start, size_t end)
{
    const Bytes head = first_bytes(bytes, end);
    return Bytes(head.begin() + std::min(start, head.size()), head.end());
}

// A port to another board changes these on purpose; nothing else should.
TEST(Layout, TheChosenAddressesAreThoseOfTheFamily)
{
    EXPECT_EQ(KERNEL_LOAD_ADDR, 0x80060000);
    EXPECT_EQ(LOADER_LINK_ADDR, 0x81800000);
    EXPECT_EQ(UART_BASE, 0xb8020000);
}

TEST(Layout, CodeThenElevenStringsThenTheStream)
{
    const Folder out;
    // With its line feed the notice has 24 characters, a multiple of 4, so a whole word of NULs
    // must follow it: 4 - 24 % 4 = 4.
    const std::string notice = "A line that fills words";
    must(make(out, {"link", "STREAM=" + out.put("in", tiny_stream()), "NOTICE=" + notice}));
    const Image image(out);

    std::string strings;
    for (const std::string &text :
         Words{"", "fatal error in lp_Print!", "\n\nKestrum kernel loader for AR7XXX/AR9XXX\n",
               notice + '\n', "Incorrect LZMA stream properties!\n", "\nSystem halted!\n",
               "Decompressing kernel... ", "done!\n", "failed, ", "data error!\n",
               "Starting kernel at %08x...\n\n"})
        strings += text + std::string(4 - text.size() % 4, '\0');

    // Functions cover everything before the strings, so no table hides among them.
    const uint32_t code_size = image["PAYLOAD_STREAM_START"] - LOADER_LINK_ADDR - strings.size();
    uint32_t in_functions = 0;
    for (const auto &[name, range] : image.symbols)
        in_functions += range.start < LOADER_LINK_ADDR + code_size ? range.end - range.start : 0;
    EXPECT_EQ(in_functions, code_size);

    const Bytes loader = read_file(out / "loader.bin");
    EXPECT_EQ(slice(loader, code_size, code_size + strings.size()), bytes_of(strings));
    EXPECT_EQ(slice(loader, code_size + strings.size(), SIZE_MAX), tiny_stream());
    EXPECT_LE(code_size + strings.size(), 12u * 1024);

    const std::string code = cross_tool("objdump", {"-dj.text", out / "loader.elf"});
    // The search skips objdump's heading, which holds the file's path, where these letters may
    // occur by chance.
    for (const char *unused : {"gp", "k0", "k1", "$f"})
        EXPECT_FALSE(contains(code.substr(code.find("<startup>")), unused)) << unused;

    const std::string leaf =
        cross_tool("objdump", {"--disassemble=format_number", out / "loader.elf"});
    // Looking for the label as well rules out an empty listing, which would have no jal either.
    EXPECT_TRUE(contains(leaf, "<format_number>:") && !contains(leaf, "\tjal")) << leaf;
}

// Works out the offsets in boot.elf from the size of loader.bin, so it serves for different stream
// lengths. Both files must already be in the folder.
void check_boot_image(const Folder &out)
{
    const Bytes loader = read_file(out / "loader.bin"), file = read_file(out / "boot.elf");
    const uint32_t size = loader.size(), start = KERNEL_LOAD_ADDR;
    // The loader lies at file offset 0x1000, and its end is rounded up to 4. Six symbols of 16
    // bytes take 0x60; with string tables of 0x51 and 0x21 bytes that makes 0xd2, and 2 more bytes
    // bring the section headers to a multiple of 4.
    const uint32_t symtab = round_up(0x1000 + size, 4), strtab = symtab + 0x60;
    const uint32_t shstrtab = strtab + 0x51, headers = shstrtab + 0x21 + 2;

    const std::string listing = squeezed(cross_tool("readelf", {"-hlSsW", out / "boot.elf"}));
    EXPECT_FALSE(contains(listing, "readelf:")) << listing; // how its warnings begin
    for (const std::string &line : {
             "Magic: 7f 45 4c 46 01 02 01 00 00 00 00 00 00 00 00 00"s,
             "Type: EXEC (Executable file) Machine: MIPS R3000 Version: 0x1"s,
             format("Entry point address: %#x Start of program headers: 52", start),
             format("Start of section headers: %u (bytes into file) Flags: 0x0", headers),
             "Size of this header: 52 (bytes) Size of program headers: 32"s,
             "Number of program headers: 1 Size of section headers: 40"s,
             "Number of section headers: 5 Section header string table index: 4"s,
             format("LOAD 0x001000 %#x %#x 0x%05x 0x%05x R E 0x1000", start, start, size, size),
             "[ 0] NULL 00000000 000000 000000 00 0 0 0"s,
             format("[ 1] .text PROGBITS %x 001000 %06x 00 AX 0 0 1", start, size),
             format("[ 2] .symtab SYMTAB 00000000 %06x 000060 10 3 2 4", symtab),
             format("[ 3] .strtab STRTAB 00000000 %06x 000051 00 0 0 1", strtab),
             format("[ 4] .shstrtab STRTAB 00000000 %06x 000021 00 0 0 1", shstrtab),
             "0: 00000000 0 NOTYPE LOCAL DEFAULT UND"s,
             format("1: %x 0 SECTION LOCAL DEFAULT 1 .text", start),
             format("2: %x 0 NOTYPE GLOBAL DEFAULT 1 startup", start),
             format("3: %08x 0 NOTYPE GLOBAL DEFAULT ABS _binary_loader_bin_size", size),
             format("4: %x 0 NOTYPE GLOBAL DEFAULT 1 _binary_loader_bin_start", start),
             format("5: %x 0 NOTYPE GLOBAL DEFAULT 1 _binary_loader_bin_end", start + size),
         })
        EXPECT_PRED2(contains, listing, ' ' + line + ' ');

    // The ELF header and one program header take 52 + 32 = 0x54 bytes; the rest up to 0x1000 is
    // zero.
    EXPECT_EQ(slice(file, 0x54, 0x1000), Bytes(0xfac, 0));
    EXPECT_EQ(slice(file, 0x1000, 0x1000 + size), loader);
    EXPECT_EQ(slice(file, 0x1000 + size, symtab), Bytes(round_up(size, 4) - size, 0));
    EXPECT_EQ(slice(file, strtab, headers),
              bytes_of("\0startup\0_binary_loader_bin_size\0_binary_loader_bin_start\0"
                       "_binary_loader_bin_end\0\0.symtab\0.strtab\0.shstrtab\0.text\0\0\0"s));
    // Five section headers of 40 bytes end the file.
    EXPECT_EQ(file.size(), headers + 200);
}

TEST(Layout, TheMemoryMapAndTheBootImageFollowFromTheImageSize)
{
    const Folder out;
    const auto link = [&](size_t stream_size, uint8_t properties = 0x6d) {
        const std::string stream = out.put("in", Bytes(stream_size, properties));
        return squeezed(must(make(out, {"link", "STREAM=" + stream})));
    };
    // A first link, with a stream no longer than its header, tells where the stream starts; the
    // lengths below are worked out from that.
    link(13);
    const uint32_t stream_start = Image(out)["PAYLOAD_STREAM_START"];
    const uint32_t line = round_up(stream_start + 13, 32);

    // An image that ends on a multiple of 32 has its globals right there; one byte more moves
    // them, and the stack above them, up by 32.
    for (const auto &[end, bss] : {std::pair{line, line}, {line + 1, line + 32}}) {
        const std::string report = link(end - stream_start);
        const Image image(out);
        for (const auto &[name, address] : {std::pair{"PAYLOAD_STREAM_START", stream_start},
                                            {"LOADER_IMAGE_END", end},
                                            {"BSS_START", bss},
                                            {"BSS_END", bss + 32},
                                            {"STACK_TOP", bss + 32 + 8192}}) {
            EXPECT_EQ(image[name], address) << name;
            EXPECT_PRED2(contains, report, name + (' ' + hex(address)));
        }
        check_boot_image(out);
    }

    // 0x6d is 109, with 109 % 9 = 1 and 109 / 9 % 5 = 2, so the workspace is 4 * (1846 + (768 <<
    // 3)) = 31960 bytes. 0xe0 is the largest valid value; 0xe1 is not valid and adds no workspace.
    for (const auto &[properties, workspace] :
         {std::pair{0x6d, 31'960}, {0xe0, 12'590'296}, {0xe1, 0}}) {
        const std::string report = link(13, properties);
        EXPECT_PRED2(contains, report,
                     "RAM must reach " + hex(Image(out)["STACK_TOP"] + workspace));
    }
}

TEST(Layout, ABrokenOneDoesNotLink)
{
    const std::pair<std::string, std::string> rows[] = {
        {".data; extra: .word 1", "no initialised"},
        {".bss; extra: .word 0", "the globals"},
        {".section .rodata; extra: .word 1", "the only read-only data"},
        {".section .init_array; extra: .word 1", "global constructor"},
        {".section .text.entry, \"ax\"; extra: nop", "first byte"},
    };
    for (const auto &[source, complaint] : rows) {
        const Folder out;
        cross_tool("as", {"-EB", "-mips32r2", "-msoft-float", "-o", out / "extra.o",
                          out.put("extra.s", bytes_of(source + "; .globl extra\n"))});
        // Naming extra as undefined makes the linker look for it and keep its section, which is
        // why the source declares it global.
        const Finished link = make(out, {"link", "STREAM=" + out.put("in", tiny_stream()),
                                         "KESTRUM_LINK=" + setting("KESTRUM_LINK") + " -Xlinker " +
                                             out / "extra.o" + " -Xlinker --undefined=extra"});
        EXPECT_FALSE(link.ok);
        // The complaint is checked too, since a link can also fail for an unrelated reason.
        EXPECT_PRED2(contains, link.output, complaint);
    }
}

TEST(Stream, HasTheExactSizeAndNoEndMarker)
{
    const Folder out;
    // The three low bytes of this size all differ, so a wrong byte order would show: the header
    // must hold 45 23 01.
    const Bytes kernel = sample_kernel(0x012345);
    must(make(out, {"image", "KERNEL=" + out.put("kernel", kernel)}));
    const Bytes stream = read_file(out / "payload.lzma");

    // After the properties come the dictionary size, 0x00800000 or 8 MiB, in 4 bytes and the
    // kernel's size in 8, both little-endian.
    EXPECT_EQ(first_bytes(stream, 13), (Bytes{0x6d, 0, 0, 0x80, 0, 0x45, 0x23, 1, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(bytes_of(must(run({"xz", "-dc", out / "payload.lzma"}))) == kernel);

    // Without a size, only an end marker could end it; and not one byte is spare.
    for (const Bytes &broken :
         {with_size(stream, UINT64_MAX), first_bytes(stream, stream.size() - 1)})
        EXPECT_FALSE(run({"xz", "-t", out.put("broken.lzma", broken)}).ok);
}

} // namespace
