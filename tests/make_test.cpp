// The make commands: what they refuse, what they leave behind, and that their input is only data.
#include "tests/support/image.h"
#include "tests/support/streams.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

// Tests plant files under these names to see whether a build removes, replaces or spares them.
const Words OUTPUTS = {"payload.lzma", "loader.bin", "boot.elf", "loader.elf", "loader.map"};
const std::string LIMIT = std::to_string(KERNEL_REGION_SIZE);
const std::string OVER_LIMIT = std::to_string(KERNEL_REGION_SIZE + 1);

// Growing an empty file reads back as zeros without writing them, so even a file as large as the
// kernel region is made at once.
std::string sparse_file(const Folder &folder, const std::string &name, size_t size)
{
    fs::resize_file(folder.put(name, {}), size);
    return folder / name;
}

// Expects one message holding all of `says`, and nothing left that could pass for a result.
void expect_refusal(const Words &arguments, const Words &says, const Words &wrapper = {})
{
    // Many rows come through here, so a failure has to name the arguments it belongs to.
    SCOPED_TRACE(testing::PrintToString(arguments));
    const Folder out;
    // A refused build must also take away what an earlier one left, or the old image could be
    // mistaken for the new.
    for (const std::string &name : OUTPUTS)
        out.put(name, bytes_of("from an earlier build"));

    const Finished make = run(wrapper + make_command(out, arguments));
    EXPECT_FALSE(make.ok);
    EXPECT_EQ(std::ranges::count(make.output, '\n'), 2) << make.output; // ours, then make's own
    for (const std::string &part : says)
        EXPECT_PRED2(contains, make.output, part);
    // This looks at the whole folder, so a forgotten temporary file fails as well as a surviving
    // output.
    EXPECT_TRUE(fs::is_empty(out.path));
}

TEST(Make, RefusesBadInput)
{
    // The inputs need a folder of their own, because expect_refusal() wants its output folder
    // empty at the end.
    const Folder in;
    const std::string kernel = "KERNEL=" + in.put("kernel", {1});
    // Each row pairs the arguments with what the message must mention. Several sit one step past a
    // limit: 12 bytes where 13 are needed, the region size plus one, and 256 letters of notice
    // where the next test gets 255 accepted. In "100% sure" the percent sign is byte 4, counted
    // from one.
    const std::pair<Words, Words> rows[] = {
        {{"image"}, {"KERNEL="}},
        {{"link"}, {"STREAM="}},
        {{"run", "KERNEL="}, {"KERNEL="}},
        {{"image", kernel, "STREAM=" + in / "kernel"}, {"KERNEL and STREAM"}},
        {{"image", "KERNEL=" + in / "missing"}, {in / "missing", "No such file"}},
        {{"image", "KERNEL=" + in.path}, {in.path, "folder"}},
        {{"image", "KERNEL=" + in.put("empty", {})}, {in / "empty", "0 bytes", "minimum of 1"}},
        {{"image", "KERNEL=" + sparse_file(in, "big", KERNEL_REGION_SIZE + 1)},
         {in / "big", OVER_LIMIT, LIMIT}},
        {{"link", "STREAM=" + in.put("short", Bytes(12))}, {in / "short", "12 bytes", "of 13"}},
        {{"image", kernel, "NOTICE=100% sure"}, {"NOTICE", "byte 4", "%"}},
        {{"image", kernel, "NOTICE=first\nsecond"}, {"NOTICE", "line break"}},
        {{"image", kernel, "NOTICE=over\rwritten"}, {"NOTICE", "line break"}},
        {{"image", kernel, "NOTICE=" + std::string(256, 'n')}, {"NOTICE", "257", "256"}},
    };
    for (const auto &[arguments, says] : rows)
        expect_refusal(arguments, says);

    // root can read anything, unless it gives the right up.
    fs::permissions(in.put("secret", {1}), fs::perms::none);
    // These two capabilities let root pass over file permissions. They must leave both the
    // inheritable and the bounding set, since a program started by root can regain them from
    // either.
    const std::string rights = "-dac_override,-dac_read_search";
    expect_refusal({"image", "KERNEL=" + in / "secret"}, {in / "secret", "Permission denied"},
                   geteuid() == 0 ? Words{"setpriv", "--inh-caps", rights, "--bounding-set", rights}
                                  : Words{});

    // The stream of 1048576 bytes is itself acceptable, but the file size limit stops its copy at
    // 500000. The half-written payload must not stay behind.
    expect_refusal({"link", "STREAM=" + sparse_file(in, "megabyte", 1 << 20)},
                   {"payload.lzma", "cannot write"}, {"prlimit", "--fsize=500000"});
}

TEST(Make, AcceptsInputRightUpToTheLimits)
{
    // One folder serves all the steps here, because the second measures the image that the first
    // has linked.
    const Folder out;
    const std::string notice = "NOTICE=" + std::string(255, 'n');
    must(make(out, {"image", "KERNEL=" + sparse_file(out, "kernel", KERNEL_REGION_SIZE), notice}));

    // The loader in front of the stream counts towards the same limit, so the stream gets what is
    // left of the region. The notice stays the same throughout, as it is part of the loader and
    // another length could move the start of the stream.
    const size_t room =
        KERNEL_REGION_SIZE - (Image(out)["PAYLOAD_STREAM_START"] - LOADER_LINK_ADDR);
    // The header still promises a kernel of one byte, so the zeros that fill up the file change
    // its length but not what is unpacked.
    fs::resize_file(out.put("stream", tiny_stream()), room);
    must(make(out, {"link", "STREAM=" + out / "stream", notice}));
    Board board;
    EXPECT_EQ(boot(board, Image(out).segment).end, End::kernel_entered);
    EXPECT_PRED2(contains, board.uart.sent, "\n\r" + std::string(255, 'n') + "\n\r");

    // One byte more brings loader and stream together to OVER_LIMIT, though the stream alone is
    // still below the limit.
    fs::resize_file(out / "stream", room + 1);
    expect_refusal({"link", "STREAM=" + out / "stream", notice},
                   {out / "stream", OVER_LIMIT, "copy limit of " + LIMIT});
}

TEST(Make, TakesFileNamesAndTheNoticeAsData)
{
    // The file "ran" appears only if some part of the notice is executed, by make or by the shell.
    const Folder out;
    const std::string touch = "touch " + out / "ran";
    // Spaces, quotes, a semicolon, backquotes, a make function, a variable, a wildcard, a comment
    // sign and a final backslash: each means something to make or the shell. If make expanded the
    // error call, the build would stop there.
    const std::string name = "a b  'c' \"d\"; \\n `false` $(error e) $PATH #* \\";
    // The leading -n would be taken as an option by some forms of echo, and the last space is lost
    // wherever words are split or trimmed. Between them the touch command is offered once to the
    // shell and once to make.
    const std::string notice = "-n " + name + "; `" + touch + "` $(shell " + touch + ") \xc3\xa9 ";

    // For the image goal the tiny stream is just some bytes to pack, while the link goal takes it
    // as already packed. So both ways in see the same name and notice.
    for (const auto &[goal, variable] : {std::pair{"image", "KERNEL="}, {"link", "STREAM="}}) {
        must(make(out, {goal, variable + out.put(name, tiny_stream()), "NOTICE=" + notice, "V=1"}));
        Board board;
        EXPECT_EQ(boot(board, Image(out).segment).end, End::kernel_entered);
        EXPECT_PRED2(contains, board.uart.sent, "\n\r" + notice + "\n\r");
        EXPECT_FALSE(fs::exists(out / "ran"));
    }
}

TEST(Make, NeverLeavesAStaleImage)
{
    const Folder out;
    const std::string older = out.put("older", bytes_of("old"));
    // Two days back puts this kernel before any output built here. Going by file times alone, make
    // would keep the image of the newer kernel when KERNEL changes to this one.
    fs::last_write_time(older, fs::last_write_time(older) - std::chrono::hours(48));
    // Three bytes are enough to tell "new" from "old" in the memory where the kernel was unpacked.
    const auto expect_image = [&](const Words &arguments, const char *kernel, const char *notice) {
        must(make(out, arguments));
        Board board;
        boot(board, Image(out).segment);
        EXPECT_EQ(ram_bytes(board, KERNEL_LOAD_ADDR, 3), bytes_of(kernel));
        EXPECT_PRED2(contains, board.uart.sent, notice);
    };
    expect_image({"image", "KERNEL=" + out.put("newer", bytes_of("new")), "NOTICE=1st"}, "new",
                 "1st");
    // First only the kernel changes, then only the notice, so each has to cause a rebuild by
    // itself.
    expect_image({"image", "KERNEL=" + older, "NOTICE=1st"}, "old", "1st");
    expect_image({"image", "KERNEL=" + older, "NOTICE=2nd"}, "old", "2nd");

    // Without a goal, make has to build the image. The next call uses other forms of assignment:
    // the later KERNEL wins, and += joins the notice to "a b".
    expect_image({"KERNEL=" + out / "newer", "NOTICE=no goal"}, "new", "no goal");
    expect_image({"image", "KERNEL=" + out / "newer", "KERNEL:=" + older, "NOTICE=a", "NOTICE+=b"},
                 "old", "\ra b\n");

    // These exist, so make alone would call them up to date.
    for (const std::string &goal : {out / "boot.elf", out / "./loader.bin", out.path}) {
        // The outputs are asked for by path, once with a needless "./", and then the folder
        // itself. A plain success here would leave the old kernel in place unnoticed.
        const Finished refused = make(out, {goal, "KERNEL=" + out / "newer"});
        EXPECT_FALSE(refused.ok) << goal;
        EXPECT_PRED2(contains, refused.output, "make image KERNEL=file");
    }

    // An output can be the next input, and is not lost when that build fails.
    const std::string stream = "STREAM=" + out / "payload.lzma";
    // The payload still holds "old" from the last good build. Both of these builds fail, one for
    // its notice and one for its goal, and the link after them needs that payload intact.
    EXPECT_FALSE(make(out, {"link", stream, "NOTICE=%"}).ok);
    EXPECT_FALSE(make(out, {"image", stream}).ok);
    expect_image({"link", stream, "NOTICE=3rd"}, "old", "3rd");

    // Here the output serves as the kernel itself. That build has to fail, and loader.bin must
    // come through byte for byte.
    const Bytes kernel = read_file(out / "loader.bin");
    EXPECT_FALSE(make(out, {"image", "KERNEL=" + out / "loader.bin"}).ok);
    EXPECT_TRUE(read_file(out / "loader.bin") == kernel);
}

TEST(Make, InAnotherCheckoutGivesTheSameBytesFollowsChangesAndCleansOnlyItsOwn)
{
    const Folder here, there, checkout;
    const std::string kernel = "KERNEL=" + here.put("kernel", sample_kernel(2000));
    must(make(here, {"image", kernel}));

    // The space in the folder name puts the quoting of the source path to the test as well.
    const std::string copy = checkout / "another checkout";
    fs::create_directory(copy);
    must(run({"cp", "-r", "Makefile", "boot", "console", "image", "scripts", copy}));
    // This goes through fresh_make() and not make_command(), so the copy compiles its own objects
    // under `there` and does not borrow those already built.
    const auto make_there = [&](const Words &arguments) {
        const Words common = {"-j4", "-C", copy, "-o", "setup", "O=" + there.path, kernel};
        return run(fresh_make() + common + arguments);
    };
    must(make_there({"image"}));
    // The two builds differ in source folder, output folder and number of jobs. If any of these
    // found its way into an output, the bytes would differ.
    for (const std::string &name : OUTPUTS)
        EXPECT_TRUE(read_file(here / name) == read_file(there / name)) << name;

    // Only a header changes, so the rebuild depends on make knowing which objects include it.
    must(run({"sed", "-i", "s/done!/okay!/", copy + "/boot/messages.h"}));
    must(make_there({"image"}));
    must(run({"grep", "-q", "okay!", there / "boot.elf"}));

    // One object will show that the toolchain and the flags are followed too.
    const std::string object = there / "kestrum-obj/mips/boot/flow.o";
    // The object is already up to date by its sources. Only if the change of compiler prompts a
    // rebuild does the absent one get called and named in the error.
    EXPECT_PRED2(contains, make_there({object, "CROSS_COMPILE=absent-"}).output, "absent-g++");
    // A good build in between makes the next failure the work of the changed flag alone.
    must(make_there({object}));
    must(run({"sed", "-i", "s/-MD /-fno-such-flag /", copy + "/Makefile"}));
    EXPECT_PRED2(contains, make_there({object}).output, "-fno-such-flag");

    there.put("mine", {1});
    // Variables on the command line normally override those in a makefile. If that happened here,
    // clean would delete a file that make did not create.
    must(make_there({"clean", "OBJ=" + there / "mine", "OUTPUTS=mine"}));
    EXPECT_EQ(must(run({"ls", "-A", there.path})), "mine\n");
}

TEST(Make, TakesNothingButItsSettingsFromAnEnclosingMake)
{
    // Every name that the Makefile defines arrives as a trap, which goes off if it is ever used.
    const Words settings = {"O", "V", "CXX", "CROSS_COMPILE", "KERNEL", "STREAM", "NOTICE"};
    // sed prints each name defined at the start of a line, with whichever of its two groups
    // matched: both "define NAME" and "override NAME :=" come out as NAME.
    std::istringstream names(must(run(
        {"sed", "-nE", R"(s/^(override )?(define (\w+)|(\w+) *[:?]?=).*/\3\4/p)", "Makefile"})));
    std::string traps;
    for (std::string name; names >> name;) {
        // The doubled dollar and the backslash carry the error call through MAKEFLAGS in one
        // piece, so it goes off only when the variable is expanded. Names that may rightly come
        // from outside are left out.
        if (!name.starts_with("KESTRUM_") && std::ranges::count(settings, name) == 0)
            traps += ' ' + name + "=$$(error\\ " + name + ')';
    }
    // If sed found nothing there would be no traps, and the test would pass without testing
    // anything.
    ASSERT_PRED2(contains, traps, " OBJ=");

    const Folder out;
    // An outer make hands down its command-line variables after "--" in just this way. A dry run
    // still expands the recipes it prints, which is enough to set off a trap.
    must(run({"env", "MAKEFLAGS=--" + traps, "make", "--dry-run", "O=" + out.path, "run", "test",
              "test-linux", "lint", "help", "clean"}));
}

TEST(Make, RefusesAFolderThatTheShellWouldMisread)
{
    // An empty name, spaces inside and at the end, a leading dash and a wildcard. The dry run
    // keeps clean from deleting anything should one of them be let through.
    for (const std::string folder : {"", "a b", "mine ", "-rf", "a*"})
        EXPECT_PRED2(contains,
                     run(fresh_make() + Words{"--dry-run", "O=" + folder, "clean"}).output,
                     "O must name a folder");
}

TEST(Make, RunKeepsTheDemoApart)
{
    const Folder out;
    for (const std::string &name : OUTPUTS)
        out.put(name, bytes_of("the user's"));

    // The misspelt KERNAL sets neither input, so the demo runs, and the message has to say why.
    // The four argument registers hold different patterns, so a lost or swapped one would show.
    const std::string output = must(make(out, {"run", "KERNAL=typo", "BOARD=theirs"}));
    EXPECT_PRED2(contains, output, "demo kernel, since neither KERNEL nor STREAM is given");
    EXPECT_PRED2(contains, output,
                 "...\n\nHello from the demo kernel: "
                 "a0=11111111 a1=22222222 a2=33333333 a3=44444444\n");
    for (const std::string &name : OUTPUTS)
        EXPECT_TRUE(read_file(out / name) == bytes_of("the user's")) << name;
}

TEST(Make, RunFailsOnlyIfTheLoaderDoes)
{
    const Folder out;
    // The first instruction loads 0xb805 into the upper half of a register and the second reads
    // from that address, 0xb8050000. By then the loader has done its job, so make must succeed.
    const Bytes reads_a_device = {0x3c, 0x08, 0xb8, 0x05, 0x8d, 0x08, 0x00, 0x00}; // lui; lw
    EXPECT_PRED2(contains, must(make(out, {"run", "KERNEL=" + out.put("kernel", reads_a_device)})),
                 "reached 0xb8050000, a device or memory that this board lacks");

    // An LZMA properties byte is valid only below 9 * 5 * 5 = 225, so 255 makes the loader itself
    // halt, and make must report that as a failure.
    const std::string bad = "STREAM=" + out.put("stream", with_properties(tiny_stream(), 255));
    for (const Words &arguments : {Words{"run", bad}, Words{"link", "run", bad}}) {
        const Finished halted = make(out, arguments);
        EXPECT_FALSE(halted.ok);
        EXPECT_PRED2(contains, halted.output, "System halted!\n[board] the loader failed");
    }
}

TEST(Setup, ComesBeforeAnyCompilingUnlessSkipped)
{
    const Folder out;
    // A dry run prints the commands in the order they would run, so the start of the output shows
    // what comes first.
    const Words command = fresh_make() + Words{"--dry-run", "O=" + out.path};
    EXPECT_TRUE(must(run(command + Words{"test"})).starts_with("scripts/setup.sh base\nmkdir"));
    EXPECT_TRUE(must(run(command + Words{"test-linux"}))
                    .starts_with("scripts/setup.sh base\nscripts/setup.sh linux\n"));
    // -o marks setup as old, so make does not run its recipe.
    EXPECT_FALSE(contains(must(run(command + Words{"-o", "setup", "test-linux"})), "setup.sh"));
}

TEST(Setup, InstallsOnlyWhatIsMissing)
{
    const auto set_up = [](const std::string &user_id, const std::string &installed) {
        const Folder tools;
        for (const auto &[name, body] :
             {std::pair<std::string, std::string>{"id", "echo " + user_id},
              {"dpkg-query", "echo '" + installed + "'"},
              {"sudo", "printf 'sudo '; \"$@\""},
              {"apt-get", "echo apt-get \"$@\""}})
            fs::permissions(tools.put(name, bytes_of("#!/bin/sh\n" + body)), fs::perms::owner_all);
        return must(run(
            {"env", "PATH=" + tools.path + ':' + setting("PATH"), "scripts/setup.sh", "linux"}));
    };
    const std::string some = "[linux-source-6.1 installed][bc installed][libssl-dev installed]";
    EXPECT_EQ(set_up("0", some + "[bison installed][flex installed]"), "");
    // "config-files" is how dpkg describes a removed package whose settings remain, so flex counts
    // as missing just like bison, which is not listed at all.
    EXPECT_EQ(set_up("0", some + "[flex config-files]"),
              "Installing missing packages: bison flex\napt-get -qq update\n"
              "apt-get -qq install --no-install-recommends bison flex\n");
    EXPECT_PRED2(contains, set_up("1000", some), "sudo apt-get -qq install");
}

} // namespace
