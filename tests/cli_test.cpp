// SPDX-License-Identifier: MIT
// hexorin-cli as a build script sees it: exit codes, messages, output bytes.
#include <chrono>
#include <cstdlib>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "test_support.h"
#include "version.h"

namespace {

std::string Quote(const std::string& text)
{
    return "\"" + text + "\"";
}

#ifdef _WIN32
const std::string LineEnd = "\r\n";  // standard error in text mode
#else
const std::string LineEnd = "\n";
#endif

struct CliResult {
    int exitCode;
    std::string out;
    std::string err;
};

class CliTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        data = PatternBytes(2500);
        ASSERT_TRUE(WriteWholeFile(PathOf("data.bin"), data));
    }

    // Runs hexorin-cli with the arguments (already quoted where needed),
    // standard output going to `stdoutPath` unless it is empty.
    CliResult Cli(const std::string& arguments, const std::string& stdinPath = "",
                  const std::string& stdoutPath = "")
    {
        std::string outPath = stdoutPath.empty() ? PathOf("stdout.txt") : stdoutPath;
        std::string command = Quote(WindowsPath(HEXORIN_CLI_PATH)) + " " + arguments;
        if (!stdinPath.empty())
            command += " < " + Quote(stdinPath);
        command += " > " + Quote(outPath) + " 2> " + Quote(PathOf("stderr.txt"));
#ifdef _WIN32
        command = Quote(command);  // cmd.exe strips the outer pair
#endif
        int status = std::system(command.c_str());
#ifndef _WIN32
        status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
        // A device given for standard output is not read back.
        std::string out = stdoutPath.empty() ? ReadWholeFile(outPath) : "";
        return CliResult{status, out, ReadWholeFile(PathOf("stderr.txt"))};
    }

#ifndef _WIN32
    // Runs a bash script in the test's folder as a user would type it, with
    // $CLI naming hexorin-cli: its exit status as the shell gives it (128 + N
    // for signal N) and its standard output and error.
    CliResult Bash(const std::string& script)
    {
        if (!WriteWholeFile(PathOf("script.sh"), script))
            return CliResult{-1, "", "cannot write the script"};
        std::string command = "cd " + Quote(folder) + " && CLI=" + Quote(HEXORIN_CLI_PATH) +
                              " bash script.sh > stdout.txt 2> stderr.txt";
        int status = std::system(command.c_str());
        return CliResult{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadWholeFile(PathOf("stdout.txt")),
                         ReadWholeFile(PathOf("stderr.txt"))};
    }

    bool IsSymlink(const std::string& name)
    {
        return std::filesystem::is_symlink(std::filesystem::symlink_status(PathOf(name)));
    }
#endif

#ifndef _WIN32
    // A script that starts a run from a named pipe into `target` and, once
    // the run has created it, moves the target to moved.h in its folder
    // and gives its name to another file ("data"); `then` ends the script, with the run as $cli
    // and the pipe open for writing on descriptor 3.
    static std::string WithTargetMovedAway(const std::string& target, const std::string& then)
    {
        return "mkfifo in\n"
               "\"$CLI\" in " + target + " & cli=$!\n"
               "exec 3> in\n"
               "for i in $(seq 2000); do [ -e " + target + " ] && break; sleep 0.01; done\n"
               "mv " + target + " \"$(dirname " + target + ")/moved.h\" && echo data > " + target + "\n" + then;
    }
#endif

    std::string data;
};

// Writes the same bytes as the conversion core for every combination of options.
TEST_F(CliTest, OptionsSelectTheOutput)
{
    struct Case {
        const char* options;
        OutputFormat format;
        const char* title;
        bool terminator;
        const char* qualifiers;  // before the reference text's first line
    } cases[] = {
        {"", FormatCArray, "", true, ""},
        {"--asm", FormatAssembler, "", true, ""},
        {"--asm --c --no-terminator", FormatCArray, "", false, ""},
        {"--title Logo --asm --no-terminator", FormatAssembler, "Logo", false, ""},
        {"--title=Font_8x8", FormatCArray, "Font_8x8", true, ""},
        {"--title \"\" --asm", FormatAssembler, "", true, ""},
        {"--const", FormatCArray, "", true, "const "},
        {"--static --no-terminator", FormatCArray, "", false, "static "},
        {"--const --title Sprite --static", FormatCArray, "Sprite", true, "static const "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        CliResult result = Cli(std::string(c.options) + " " + Quote(PathOf("data.bin")) + " " + Quote(PathOf("out")));
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(ReadWholeFile(PathOf("out")),
                  c.qualifiers + ReferenceOutput(data, c.title, c.format, c.terminator));
    }
}

// --literal writes the C header's data as string literals; --c keeps it, and
// the title, the qualifiers and the terminator apply as to --c.
TEST_F(CliTest, LiteralOption)
{
    struct Case {
        const char* options;
        const char* title;
        bool terminator;
        const char* qualifiers;
    } cases[] = {
        {"--literal", "", true, ""},
        {"--literal --c --title Sprite --no-terminator", "Sprite", false, ""},
        {"--static --literal --const", "", true, "static const "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        std::string expected = Convert(data, c.title, FormatCLiteral, c.terminator);
        expected.insert(expected.find("unsigned char "), c.qualifiers);
        CliResult result = Cli(std::string(c.options) + " " + Quote(PathOf("data.bin")) + " " + Quote(PathOf("out")));
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(ReadWholeFile(PathOf("out")), expected);
    }
}

// "-" reads standard input and writes standard output, untranslated.
TEST_F(CliTest, StandardStreams)
{
    CliResult result = Cli("--asm - -", PathOf("data.bin"));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, ReferenceOutput(data, "", FormatAssembler, true));
}

TEST_F(CliTest, HelpAndVersion)
{
    CliResult help = Cli("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("usage: hexorin-cli", 0), 0u) << help.out;
    for (const char* option : {"--no-terminator", "--title", "--const", "--static", "--", "-h, --help"})
        EXPECT_NE(help.out.find(std::string("  ") + option + " "), std::string::npos) << option;
    EXPECT_NE(help.out.find("  --length-variable=TYPE"), std::string::npos);
    EXPECT_EQ(Cli("-h").out, help.out);
    for (const FormatDescription& format : Formats)
        EXPECT_NE(help.out.find(std::string("  ") + format.option + " "), std::string::npos) << format.option;
    CliResult version = Cli("--version");
    EXPECT_EQ(version.exitCode, 0);
    const std::string versionLine = "hexorin-cli " HEXORIN_VERSION_TEXT;
    EXPECT_TRUE(version.out == versionLine + "\n" || version.out == versionLine + "\r\n") << version.out;
}

#ifndef _WIN32
// Help or version that cannot be written is a failure with its reason.
TEST_F(CliTest, HelpAndVersionNotWritten)
{
    for (const char* script : {"\"$CLI\" --help > /dev/full", "\"$CLI\" --version >&-"}) {
        CliResult result = Bash(script);
        EXPECT_EQ(result.exitCode, 1) << script;
        EXPECT_EQ(result.err.rfind("hexorin-cli: cannot write to standard output: ", 0), 0u) << result.err;
    }
}
#endif

// Wrong arguments: a reason and the usage line on standard error, exit 2.
TEST_F(CliTest, UsageErrors)
{
    const std::string longTitle(1025, 'a');
    struct Case {
        std::string arguments;
        std::string reason;
    } cases[] = {
        {"", "missing SOURCE and TARGET"},
        {"a.bin", "missing TARGET"},
        {"a.bin b.h c.h", "unexpected argument: c.h"},
        {"--bogus a.bin b.h", "unknown option: --bogus" + LineEnd},  // nothing near it to suggest
        {"--titlex Name a.bin b.h", "unknown option: --titlex (did you mean --title?)"},
        {"--cpp a.bin b.h", "unknown option: --cpp (did you mean --c?)"},
        {"--literals a.bin b.h", "unknown option: --literals (did you mean --literal?)"},
        {"--objects=x86_64-elf a.bin b.o", "unknown option: --objects=x86_64-elf (did you mean --object?)"},
        {"--length-variable=short a.bin b.h", "unknown type for --length-variable: short (one of int, "
                                              "\"unsigned int\", long, \"unsigned long\", \"long long\", "
                                              "\"unsigned long long\", size_t)"},
        {"--length-variable=unsigned a.bin b.h", "unknown type for --length-variable: unsigned "},
        {"--asm --length-variable=int a.bin b.h",
         "--length-variable belongs to the C header and the object file, not to --asm"},
        {"--object=x86_64-elf32 a.bin b.o", "unknown machine: x86_64-elf32 (one of"},
        {"--object=x86_64-elf --title " + longTitle + " a.bin b.o",
         "the title of an object file must be a C identifier: " + longTitle},
        {"a.bin b.h --title", "--title needs a name"},
        {"--title --asm a.bin b.h", "--title needs a name, not an option: --asm"},
        {"--const --asm a.bin b.h", "--const and --static belong to the C header, not to --asm"},
        {"--asm --static a.bin b.h", "--const and --static belong to the C header, not to --asm"},
        {"--literal --asm a.bin b.h", "--literal belongs to the C header, not to --asm"},
        {"--asm --literal a.bin b.h", "--literal belongs to the C header, not to --asm"},
        {"--object=vax-elf a.bin b.o", "unknown machine: vax-elf (one of x86_64-elf, i386-elf, x32-elf, aarch64-elf, "
                                       "arm-elf, riscv64-elf, riscv64-lp64f-elf, riscv64-lp64-elf, x86_64-coff, "
                                       "i386-coff, arm64-coff, x86_64-macho, arm64-macho, arm64-ios, "},
        {"--object=vax-elf a.bin b.o", ", arm64-xros, arm64-xros-simulator)"},
        // An unknown machine is refused wherever it stands, whatever form a later option chooses.
        {"--object=bogus --c a.bin b.h", "unknown machine: bogus (one of"},
        {"--object=bogus --object-header a.bin b.h", "unknown machine: bogus (one of"},
        {"--hidden a.bin b.h", "--hidden belongs to --object, not to --c"},
        {"--object-header --hidden a.bin b.h", "--hidden belongs to --object, not to --object-header"},
        {"--object --title class a.bin b.o", "the title of an object file must not be a keyword of C or C++: class"},
        {"--object-header --title int a.bin b.h", "the title of an object file must not be a keyword of C or C++: int"},
        {"--object --title new a.bin b.o", "the title of an object file must not be a keyword of C or C++: new"},
        {"--object-header --title default a.bin b.h",
         "the title of an object file must not be a keyword of C or C++: default"},
        {"--object= a.bin b.o", "unknown machine: "},
        {"--object --static a.bin b.o", "--static has no meaning for --object: a static symbol cannot be linked to"},
        {"--object-header --static a.bin b.h",
         "--static has no meaning for --object-header: a static symbol cannot be linked to"},
        {"--object --literal a.bin b.o", "--literal belongs to the C header, not to --object"},
        {"--object=x86_64-elf --title 2nd a.bin b.o", "the title of an object file must be a C identifier: 2nd"},
        {"--object=x86_64-elf --title my-data a.bin b.o", "the title of an object file must be a C identifier: my-data"},
        {"--object-header --title \"a b\" a.bin b.h", "the title of an object file must be a C identifier: a b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        CliResult result = Cli(c.arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("usage: hexorin-cli"), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

// The object file and its header: a title that is an identifier, --const,
// and --object alone for this program's own machine; nothing else touched
// when the source is too large (the rest is tests/objects).
TEST_F(CliTest, ObjectFileAndHeader)
{
    std::string source = Quote(PathOf("data.bin"));
    CliResult object = Cli("--object --const --title Logo_2 " + source + " " + Quote(PathOf("out.o")));
    EXPECT_EQ(object.exitCode, 0) << object.err;
    std::string bytes = ReadWholeFile(PathOf("out.o"));
    ASSERT_GT(bytes.size(), data.size() + 1);
    // The data, then the terminator, end the file (a COFF or ELF object alike).
    EXPECT_EQ(bytes.substr(bytes.size() - data.size() - 1), data + std::string(1, '\0'));
#if defined(_WIN64)
    EXPECT_EQ(bytes.substr(0, 2), std::string("\x64\x86", 2));  // a COFF object for x86-64
#elif defined(_WIN32)
    EXPECT_EQ(bytes.substr(0, 2), std::string("\x4c\x01", 2));  // a COFF object for i386
#else
    EXPECT_EQ(bytes.substr(0, 4), "\x7f" "ELF");
#endif
    CliResult header = Cli("--object-header --const --no-terminator --title Logo_2 " + source + " " +
                           Quote(PathOf("out.h")));
    EXPECT_EQ(header.exitCode, 0) << header.err;
    EXPECT_EQ(ReadWholeFile(PathOf("out.h")),
              "#ifdef __cplusplus\r\nextern \"C\" {\r\n#endif\r\n"
              "extern const unsigned char Logo_2[2500];\r\nextern const unsigned char Logo_2_End[];\r\n"
              "#ifdef __cplusplus\r\n}\r\n#endif\r\n#define Logo_2_Size 2500\r\n");
}

// --if-changed: the same bytes leave the target and its time as they
// were; other bytes replace it (on Windows through MoveFileEx); nothing is
// left beside it either way.
TEST_F(CliTest, IfChangedKeepsTheSameTarget)
{
    namespace fs = std::filesystem;
    const std::string source = Quote(PathOf("data.bin")), target = PathOf("out.h");
    const std::string header = "--object-header --if-changed --title ";
    ASSERT_EQ(Cli(header + "Logo " + source + " " + Quote(target)).exitCode, 0);
    const fs::file_time_type old = fs::last_write_time(target) - std::chrono::hours(24 * 365);
    fs::last_write_time(target, old);
    CliResult same = Cli(header + "Logo " + source + " " + Quote(target));
    EXPECT_EQ(same.exitCode, 0) << same.err;
    EXPECT_TRUE(fs::last_write_time(target) == old) << "the same bytes gave the target a new time";
    EXPECT_FALSE(fs::exists(target + ".hexorin-new"));
    CliResult other = Cli(header + "Other " + source + " " + Quote(target));
    EXPECT_EQ(other.exitCode, 0) << other.err;
    EXPECT_NE(ReadWholeFile(target).find("Other_Size 2501"), std::string::npos);
    EXPECT_FALSE(fs::exists(target + ".hexorin-new"));
    CliResult missing = Cli(header + "Other " + Quote(PathOf("missing.bin")) + " " + Quote(target));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(ReadWholeFile(target).find("Other_Size 2501"), std::string::npos) << "a failed run changed the target";
    EXPECT_FALSE(fs::exists(target + ".hexorin-new"));

    // A target whose place the new file cannot take (a folder): said after
    // the title's warning, the file beside it removed, the folder kept.
    const std::string folderTarget = PathOf("a-folder");
    fs::create_directory(folderTarget);
    CliResult refused = Cli("--c --if-changed --title my-logo " + source + " " + Quote(folderTarget));
    EXPECT_EQ(refused.exitCode, 1);
#ifdef _WIN32
    const std::string reason = "Permission denied";
#else
    const std::string reason = "Is a directory";
#endif
    EXPECT_EQ(refused.err, "hexorin-cli: warning: the title is not a C identifier: my-logo ('-' at position 3): "
                           "the header will not compile" + LineEnd +
                           "hexorin-cli: cannot put the new bytes in place: " + folderTarget + ": " + reason + LineEnd);
    EXPECT_TRUE(fs::is_directory(folderTarget));
    EXPECT_FALSE(fs::exists(folderTarget + ".hexorin-new"));
}

// --machine-of where the compiler cannot be run, or none is given.
TEST_F(CliTest, MachineOfWithoutACompiler)
{
    CliResult missing = Cli("--machine-of -- no-such-compiler-here -O2");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "hexorin-cli: cannot run the compiler: no-such-compiler-here: No such file or directory" +
                               LineEnd);
    EXPECT_EQ(Cli("--machine-of --").exitCode, 2);
    EXPECT_EQ(Cli("--c --machine-of cc").exitCode, 2);
}

// A C header's title that no compiler takes is written as given, with a
// warning that names the first character that does not belong; the
// assembler's identifiers are its own, and the object's are refused above.
TEST_F(CliTest, TitleThatIsNoIdentifierIsWarnedOf)
{
    struct Case {
        const char* options;
        const char* title;
        OutputFormat format;
        std::string warning;  // "" for none
    } cases[] = {
        {"--title my-logo", "my-logo", FormatCArray, "my-logo ('-' at position 3)"},
        {"--title 9lives", "9lives", FormatCArray, "9lives (a leading digit at position 1)"},
        {"--title \"a b\"", "a b", FormatCArray, "a b (byte 0x20 at position 2)"},
        {"--title caf\xC3\xA9", "caf\xC3\xA9", FormatCArray, "caf\xC3\xA9 (byte 0xC3 at position 4)"},
        {"--title Logo_9", "Logo_9", FormatCArray, ""},
        {"--title \"\"", "", FormatCArray, ""},
        {"--asm --title my.label", "my.label", FormatAssembler, ""},
        {"--asm --title class", "class", FormatAssembler, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        CliResult result = Cli(std::string(c.options) + " " + Quote(PathOf("data.bin")) + " " + Quote(PathOf("out.h")));
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(ReadWholeFile(PathOf("out.h")), ReferenceOutput(data, c.title, c.format, true));
        if (c.warning.empty())
            EXPECT_EQ(result.err, "");
        else
            EXPECT_EQ(result.err, "hexorin-cli: warning: the title is not a C identifier: " + c.warning +
                                      ": the header will not compile" + LineEnd);
    }
    CliResult keyword = Cli("--title class " + Quote(PathOf("data.bin")) + " " + Quote(PathOf("out.h")));
    EXPECT_EQ(keyword.exitCode, 0);
    EXPECT_EQ(keyword.err, "hexorin-cli: warning: the title is a keyword of C or C++: class: the header will not "
                           "compile" + LineEnd);
}

// The variable that code written for xxd -i declares: defined next to the
// size macro in both C headers, declared in the object's header, held in
// the object after the data (and its padding) with the type's size on
// that machine.
TEST_F(CliTest, LengthVariable)
{
    std::string source = Quote(PathOf("data.bin"));
    std::string array = ReferenceOutput(data, "T", FormatCArray, false);
    array.insert(array.rfind("#define"), "unsigned int T_len = 2500;\r\n");
    CliResult result = Cli("--length-variable=\"unsigned int\" --no-terminator --title T " + source + " -");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, array);

    std::string literal = Cli("--literal --static --const --title T " + source + " -").out;
    literal.insert(literal.rfind("#define"), "#include <stddef.h>\r\nstatic const size_t T_len = 2501;\r\n");
    result = Cli("--literal --static --const --length-variable=size_t --title T " + source + " -");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, literal);

    result = Cli("--object-header --const --length-variable=long --title T " + source + " -");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "#ifdef __cplusplus\r\nextern \"C\" {\r\n#endif\r\n"
                          "extern const unsigned char T[2501];\r\nextern const unsigned char T_End[];\r\n"
                          "extern const long T_len;\r\n#ifdef __cplusplus\r\n}\r\n#endif\r\n#define T_Size 2501\r\n");

    // 2501 bytes: 3 bytes of padding to 2504, then 2501 in the type's bytes.
    struct ObjectCase {
        const char* options;
        std::string ending;
    } objects[] = {
        {"--object=x86_64-elf --length-variable=long", std::string("\0\0\0\xC5\x09\0\0\0\0\0\0", 11)},
        {"--object=x86_64-coff --length-variable=long", std::string("\0\0\0\xC5\x09\0\0", 7)},
        {"--object=i386-elf --length-variable=size_t", std::string("\0\0\0\xC5\x09\0\0", 7)},
        {"--object=arm64-macho --length-variable=\"unsigned long long\"", std::string("\0\0\0\xC5\x09\0\0\0\0\0\0", 11)},
    };
    for (const ObjectCase& c : objects) {
        SCOPED_TRACE(c.options);
        result = Cli(std::string(c.options) + " --title T " + source + " " + Quote(PathOf("out.o")));
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::string bytes = ReadWholeFile(PathOf("out.o"));
        std::string expected = data + std::string(1, '\0') + c.ending;
        ASSERT_GT(bytes.size(), expected.size());
        EXPECT_EQ(bytes.substr(bytes.size() - expected.size()), expected);
    }

    // A size that an int cannot count is refused, before the target is made.
    std::filesystem::resize_file(PathOf("data.bin"), 1LL << 31);  // sparse
    result = Cli("--object=x86_64-elf --no-terminator --length-variable=int " + source + " " + Quote(PathOf("big.o")));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "hexorin-cli: Source File too large for the length variable's type" + LineEnd);
    EXPECT_FALSE(std::filesystem::exists(PathOf("big.o")));
}

// An object title of any C identifier up to 1024 characters, digits too.
TEST_F(CliTest, ObjectTitles)
{
    for (const std::string& title : {std::string("a9"), std::string("_09"), std::string(1024, 'x')}) {
        CliResult result = Cli("--object=x86_64-elf --title " + title + " " + Quote(PathOf("data.bin")) + " " +
                               Quote(PathOf("out.o")));
        EXPECT_EQ(result.exitCode, 0) << title.substr(0, 8) << ": " << result.err;
        EXPECT_NE(ReadWholeFile(PathOf("out.o")).find(title + "_Size"), std::string::npos) << title.substr(0, 8);
    }
}

// A name joined to --title by "=" is taken as it is, even one that starts
// with "-"; only a separate one is taken for a forgotten name.
TEST_F(CliTest, TitleJoinedByEquals)
{
    CliResult result = Cli("--title=-x " + Quote(PathOf("data.bin")) + " " + Quote(PathOf("out.h")));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadWholeFile(PathOf("out.h")), ReferenceOutput(data, "-x", FormatCArray, true));
}

// A target with other names (hard links) is refused before it is emptied:
// emptying it would empty every name, and a failed run could give none of
// them their contents back. Every name keeps its contents.
TEST_F(CliTest, HardLinkedTargetIsRefused)
{
    ASSERT_TRUE(WriteWholeFile(PathOf("out.h"), "old"));
    std::filesystem::create_hard_link(PathOf("out.h"), PathOf("other.h"));
    CliResult result = Cli(Quote(PathOf("data.bin")) + " " + Quote(PathOf("out.h")));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "hexorin-cli: The target file has other names (hard links); it was left as it was: " +
                              PathOf("out.h") + LineEnd);
    EXPECT_EQ(ReadWholeFile(PathOf("out.h")), "old");
    EXPECT_EQ(ReadWholeFile(PathOf("other.h")), "old");
    // With one name again, it is replaced as any target is.
    std::filesystem::remove(PathOf("other.h"));
    EXPECT_EQ(Cli(Quote(PathOf("data.bin")) + " " + Quote(PathOf("out.h"))).exitCode, 0);
    EXPECT_EQ(ReadWholeFile(PathOf("out.h")), ReferenceOutput(data, "", FormatCArray, true));
}

// Whether UTF-8 text is well formed: every character whole.
bool IsValidUtf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

// A long path of two-byte letters is shortened between characters, never
// inside one, wherever the cut falls.
TEST_F(CliTest, ShortenedPathStaysUtf8)
{
    for (const char* start : {"", "a"}) {
        std::string missing = PathOf(start);
        for (int i = 0; i < 3000; ++i)
            missing += "\xc3\xa9";  // é
        CliResult result = Cli(Quote(missing) + " " + Quote(PathOf("out.h")));
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find("..."), std::string::npos) << "the path was not shortened";
        EXPECT_TRUE(IsValidUtf8(result.err)) << result.err;
    }
}

// A failed conversion: the whole message (the outcome, the path and the
// system's reason), exit 1, and no target.
TEST_F(CliTest, FailedConversions)
{
    std::string missing = PathOf("missing.bin");
    std::string inMissingFolder = PathOf("nowhere/out.h");
    std::string source = PathOf("data.bin");
    std::string folder = PathOf("folder");  // named as such on every system
    std::filesystem::create_directory(folder);
    struct Case {
        std::string arguments;
        std::string message;
        std::string created;
    } cases[] = {
        {Quote(missing) + " " + Quote(PathOf("out.h")),
         "Error Reading Source File: " + missing + ": No such file or directory", PathOf("out.h")},
        {Quote(source) + " " + Quote(inMissingFolder),
         "Error Creating Target File: " + inMissingFolder + ": No such file or directory", inMissingFolder},
        {Quote(source) + " " + Quote(source), "Source and target are the same file: " + source + " and " + source, ""},
        {"\"\" " + Quote(PathOf("out.h")), "Please select a source file", PathOf("out.h")},
        {Quote(source) + " \"\"", "Please select a target file", ""},
        {Quote(folder) + " " + Quote(PathOf("out.h")),
         "Error Reading Source File: " + folder + ": Is a directory", PathOf("out.h")},
        {Quote(source) + " " + Quote(folder), "Error Creating Target File: " + folder + ": Is a directory", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        CliResult result = Cli(c.arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "hexorin-cli: " + c.message + LineEnd);
        if (!c.created.empty()) {
            EXPECT_FALSE(FileExists(c.created));
        }
    }
    EXPECT_EQ(ReadWholeFile(PathOf("data.bin")), data);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// However long the path, the message ends with its reason and a line end:
// a path too long for it keeps its start and its end around "...".
TEST_F(CliTest, LongPathKeepsTheReason)
{
    std::string missing = folder;
    while (missing.size() < 4400)
        missing += "/a-folder-that-is-not-there";
    missing += "/data.bin";
    CliResult result = Cli(Quote(missing) + " " + Quote(PathOf("out.h")));
    EXPECT_EQ(result.exitCode, 1);
    std::string start = "hexorin-cli: Error Reading Source File: " + missing.substr(0, 1000);
    EXPECT_EQ(result.err.rfind(start, 0), 0u) << result.err;
    EXPECT_NE(result.err.find("..."), std::string::npos);
    EXPECT_LT(result.err.size(), 4096u);
    std::string end = "/a-folder-that-is-not-there/data.bin: File name too long" + LineEnd;
    ASSERT_GE(result.err.size(), end.size());
    EXPECT_EQ(result.err.substr(result.err.size() - end.size()), end);
}

#ifdef _WIN32
// Names in any language, with spaces: hexorin-cli.exe opens them, refuses
// the same file through another spelling, and says which name it could not
// read in UTF-8 (on a console, in UTF-16).
TEST_F(CliTest, NamesInAnyLanguage)
{
    for (const char* name : NamesInAnyLanguage) {
        SCOPED_TRACE(name);
        std::string source = PathOf(std::string(name) + ".bin");
        std::string target = PathOf(std::string(name) + ".h");
        ASSERT_TRUE(WriteWholeFile(source, data));
        CliResult done = Cli("--title Data " + Quote(source) + " " + Quote(target));
        EXPECT_EQ(done.exitCode, 0) << done.err;
        EXPECT_EQ(ReadWholeFile(target), ReferenceOutput(data, "Data", FormatCArray, true));
        std::string sameFile = folder + "\\.\\" + name + ".bin";
        CliResult refused = Cli(Quote(source) + " " + Quote(sameFile));
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.err, "hexorin-cli: Source and target are the same file: " + source + " and " + sameFile +
                                   "\r\n");
        EXPECT_EQ(ReadWholeFile(source), data);
    }
    std::string missing = PathOf(u8"無い ファイル.bin");
    CliResult unread = Cli(Quote(missing) + " " + Quote(PathOf("out.h")));
    EXPECT_EQ(unread.exitCode, 1);
    EXPECT_EQ(unread.err, "hexorin-cli: Error Reading Source File: " + missing + ": No such file or directory\r\n");
}
#endif

#if defined(_WIN32) && !defined(_WIN64)
// Beyond 4 GiB the size line still holds the exact count in the shipped
// 32-bit program; the output goes through a pipe of which the test keeps the
// end. (22 GB through a Wine pipe take over a minute, so the 64-bit twin,
// whose counts are no narrower, leaves this to the 32-bit build.)
TEST_F(CliTest, SourceLargerThanFourGiB)
{
    const long long size = (1LL << 32) + 5;
    std::filesystem::resize_file(PathOf("data.bin"), size);  // sparse: the rest reads as zeros
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inheritable, 1 << 20));
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::string command =
        Quote(WindowsPath(HEXORIN_CLI_PATH)) + " --asm --no-terminator " + Quote(PathOf("data.bin")) + " -";
    PROCESS_INFORMATION process;
    BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    CloseHandle(writeEnd);
    ASSERT_TRUE(started) << command;
    static char buffer[1 << 20];
    std::string tail;
    DWORD got;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        tail.append(buffer, got);
        if (tail.size() > 2 * sizeof buffer)
            tail.erase(0, tail.size() - 4096);
    }
    CloseHandle(readEnd);
    DWORD exitCode = 99;
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    EXPECT_EQ(exitCode, 0u);
    const std::string ending = "\tdb 0x00,0x00,0x00,0x00,0x00\r\nOutput_End:\r\nOutput_Size EQU 4294967301";
    ASSERT_GE(tail.size(), ending.size());
    EXPECT_EQ(tail.substr(tail.size() - ending.size()), ending);
}
#endif

#ifndef _WIN32
TEST_F(CliTest, WriteErrorsAreReported)
{
    CliResult toFile = Cli(Quote(PathOf("data.bin")) + " /dev/full");
    EXPECT_EQ(toFile.exitCode, 1);
    EXPECT_EQ(toFile.err, "hexorin-cli: Error Writing Target File: /dev/full: No space left on device\n");
    CliResult toStdout = Cli(Quote(PathOf("data.bin")) + " -", "", "/dev/full");
    EXPECT_EQ(toStdout.exitCode, 1);
    EXPECT_EQ(toStdout.err,
              "hexorin-cli: Error Writing Target File: standard output: No space left on device\n");
}

// Beyond 4 GiB the size line still holds the exact count; the output goes
// through a pipe that keeps only its end.
TEST_F(CliTest, SourceLargerThanFourGiB)
{
    const long long size = (1LL << 32) + 5;
    std::filesystem::resize_file(PathOf("data.bin"), size);  // sparse: the rest reads as zeros
    std::string command = Quote(HEXORIN_CLI_PATH) + " --asm --no-terminator " + Quote(PathOf("data.bin")) +
                          " - | tail -c 200 > " + Quote(PathOf("tail.txt"));
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string tail = ReadWholeFile(PathOf("tail.txt"));
    const std::string ending = "\tdb 0x00,0x00,0x00,0x00,0x00\r\nOutput_End:\r\nOutput_Size EQU 4294967301";
    ASSERT_GE(tail.size(), ending.size());
    EXPECT_EQ(tail.substr(tail.size() - ending.size()), ending);
}

// Standard output appended to the source itself, given by name or as
// standard input too.
TEST_F(CliTest, StandardOutputIsTheSource)
{
    struct Case {
        const char* script;
        const char* source;
    } cases[] = {{"\"$CLI\" data.bin - >> data.bin", "data.bin"},
                 {"\"$CLI\" - - < data.bin >> data.bin", "standard input"},
                 {"\"$CLI\" - - < data.bin 1<> data.bin", "standard input"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        CliResult result = Bash(c.script);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, std::string("hexorin-cli: Source and target are the same file: ") + c.source +
                                  " and standard output\n");
        EXPECT_EQ(ReadWholeFile(PathOf("data.bin")), data);
    }
}

// "--" ends the options: a file whose name starts with "-" follows.
TEST_F(CliTest, DoubleDashEndsTheOptions)
{
    CliResult result = Bash("cp data.bin ./-data.bin && \"$CLI\" --asm -- -data.bin -out.inc");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadWholeFile(PathOf("-out.inc")), ReferenceOutput(data, "", FormatAssembler, true));
}

#ifdef HEXORIN_CLOSE_FAILURE_LIB
// A failure seen only when the target is closed (NFS, quotas) fails the
// run, with its reason, and the partial target goes. A small preload
// library makes that one close fail with EIO.
// Calls that fail on the one file, made so by a preload library: the whole
// message, exit 1, and what is left. A target the run created and could
// not stream is gone again (one it created is empty and never truncated);
// a target it could not empty, or was not sure to be other than the
// source, keeps its contents.
TEST_F(CliTest, CallFailuresLeaveNothingWrong)
{
    struct Case {
        const char* failure;
        bool existing;         // out.h holds "old" before the run
        const char* message;
        const char* left;      // what out.h holds after it; null for nothing
    } cases[] = {
        {"HEXORIN_FAIL_CLOSE_OF=out.h", false, "Error Writing Target File: out.h: Input/output error", nullptr},
        {"HEXORIN_FAIL_FDOPEN_OF=out.h", false, "Error Creating Target File: out.h: Cannot allocate memory", nullptr},
        {"HEXORIN_FAIL_TRUNCATE_OF=out.h", true, "Error Creating Target File: out.h: Input/output error", "old"},
        {"HEXORIN_FAIL_FSTAT_OF=data.bin", true,
         "Cannot tell whether source and target are the same file: data.bin and out.h", "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        std::filesystem::remove(PathOf("out.h"));
        if (c.existing) {
            ASSERT_TRUE(WriteWholeFile(PathOf("out.h"), "old"));
        }
        CliResult result = Bash(std::string("LD_PRELOAD=" HEXORIN_CLOSE_FAILURE_LIB " ") + c.failure +
                                " \"$CLI\" data.bin out.h");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, std::string("hexorin-cli: ") + c.message + "\n");
        if (c.left) {
            EXPECT_EQ(ReadWholeFile(PathOf("out.h")), c.left);
        } else {
            EXPECT_FALSE(FileExists(PathOf("out.h")));
        }
        EXPECT_EQ(ReadWholeFile(PathOf("data.bin")), data);
    }
}

// A copy inside the kernel that fails midway: a failure it cannot
// attribute (EIO) or one that says it cannot copy here goes on through the
// buffer, whose read or write then names the file that failed; with none,
// the object is whole.
TEST_F(CliTest, CopyInsideTheKernelFailsMidway)
{
    ASSERT_EQ(Bash("\"$CLI\" --object=x86_64-elf data.bin whole.o").exitCode, 0);
    const std::string whole = ReadWholeFile(PathOf("whole.o"));
    struct Case {
        std::string failure;
        const char* message;  // "" for none: the object is whole
    } cases[] = {
        {"HEXORIN_COPY_FAILS_WITH=" + std::to_string(EIO), ""},
        {"HEXORIN_COPY_FAILS_WITH=" + std::to_string(EXDEV), ""},
        {"HEXORIN_COPY_FAILS_WITH=" + std::to_string(EINVAL), ""},
        {"HEXORIN_COPY_FAILS_WITH=" + std::to_string(EOPNOTSUPP), ""},
        {"HEXORIN_COPY_FAILS_WITH=" + std::to_string(ENOSYS), ""},
        {"HEXORIN_COPY_FAILS_WITH=" + std::to_string(EIO) + " HEXORIN_FAIL_WRITE_OF=out.o",
         "Error Writing Target File: out.o: Input/output error"},
        {"HEXORIN_COPY_FAILS_WITH=" + std::to_string(EIO) + " HEXORIN_FAIL_READ_OF=data.bin",
         "Error Reading Source File: data.bin: Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        CliResult result = Bash("LD_PRELOAD=" HEXORIN_CLOSE_FAILURE_LIB " " + c.failure +
                                " \"$CLI\" --object=x86_64-elf data.bin out.o");
        if (c.message[0] == '\0') {
            EXPECT_EQ(result.exitCode, 0) << result.err;
            EXPECT_EQ(ReadWholeFile(PathOf("out.o")), whole);
        } else {
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.err, std::string("hexorin-cli: ") + c.message + "\n");
            EXPECT_FALSE(FileExists(PathOf("out.o")));
        }
    }
}
#endif

#ifndef _WIN32
// An object into a pipe from a source whose size was not what it said (a
// file under /proc says 0): the front in the pipe is wrong, and the run
// says so instead of failing to seek.
TEST_F(CliTest, ObjectIntoAPipeFromASourceThatChangedSize)
{
    CliResult result = Bash("\"$CLI\" --object=x86_64-elf /proc/version - | cat > out.o; exit ${PIPESTATUS[0]}");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "hexorin-cli: The source changed size while it was read; what went to the target is "
                          "incomplete: /proc/version and standard output\n");
}
#endif

// Standard input redirected from the very file the target names.
TEST_F(CliTest, StandardInputIsTheTarget)
{
    CliResult result = Cli("- " + Quote(PathOf("data.bin")), PathOf("data.bin"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err.rfind("hexorin-cli: Source and target are the same file", 0), 0u) << result.err;
    EXPECT_EQ(ReadWholeFile(PathOf("data.bin")), data);
}
// Source and target that are one named pipe, or one block device by any
// node, are refused at once; a character device such as /dev/null stores
// nothing and may be both.
TEST_F(CliTest, SamePipeOrDevice)
{
    CliResult pipe = Bash("mkfifo p && ln -s p q && timeout 20 \"$CLI\" p p; echo $?; timeout 20 \"$CLI\" q p");
    EXPECT_EQ(pipe.exitCode, 1);
    EXPECT_EQ(pipe.out, "1\n");
    EXPECT_EQ(pipe.err, "hexorin-cli: Source and target are the same file: p and p\n"
                        "hexorin-cli: Source and target are the same file: q and p\n");
    CliResult null = Bash("\"$CLI\" --no-terminator /dev/null /dev/null");
    EXPECT_EQ(null.exitCode, 0) << null.err;

    CliResult device = Bash("truncate -s 64K disk.img && losetup -f --show disk.img > device.txt");
    std::string loop = ReadWholeFile(PathOf("device.txt"));
    if (device.exitCode != 0 || loop.empty())
        GTEST_SKIP() << "no loop device on this machine (needs root and the loop driver): " << device.err;
    loop.pop_back();  // the line end
    CliResult same = Bash("mknod node b $(stat -c '0x%t 0x%T' " + loop + ") && \"$CLI\" " + loop + " " + loop +
                          "; echo $?; \"$CLI\" " + loop + " node");
    Bash("losetup -d " + loop);
    EXPECT_EQ(same.exitCode, 1);
    EXPECT_EQ(same.out, "1\n");
    EXPECT_NE(same.err.find("Source and target are the same file: " + loop + " and " + loop + "\n"),
              std::string::npos) << same.err;
    EXPECT_NE(same.err.find("Source and target are the same file: " + loop + " and node\n"), std::string::npos)
        << same.err;
    EXPECT_EQ(ReadWholeFile(PathOf("disk.img")), std::string(65536, '\0'));
}

// Another process swaps the target's name for a link to the source, again
// and again, while conversions run: the source is never emptied.
TEST_F(CliTest, TargetSwappedForTheSourceMeanwhile)
{
    CliResult result = Bash("python3 -c '\n"
                            "import os\n"
                            "while True:\n"
                            "    for swap in (lambda: os.symlink(\"data.bin\", \"t.h\"), lambda: os.unlink(\"t.h\")):\n"
                            "        try: swap()\n"
                            "        except OSError: pass\n"
                            "' & swapper=$!\n"
                            "for i in $(seq 300); do \"$CLI\" data.bin t.h 2> /dev/null; done\n"
                            "kill $swapper");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadWholeFile(PathOf("data.bin")), data);
}

// An interrupt that comes just after the target was created, before the
// run holds it (strace keeps the program in that open for a second and a
// half), still finds and removes it: no empty file is left for make to take
// as up to date. SIGTERM, as a background job ignores SIGINT.
TEST_F(CliTest, InterruptWhileTheTargetIsCreated)
{
    CliResult result = Bash("command -v strace > /dev/null || { echo 'no strace' >&2; exit 77; }\n"
                            "strace -f -qq -o /dev/null -P t.h -e trace=openat"
                            " -e inject=openat:delay_exit=1500000 \"$CLI\" data.bin t.h & tracer=$!\n"
                            "for i in $(seq 1000); do [ -e t.h ] && break; sleep 0.01; done\n"
                            "[ -e t.h ] || { echo 'no target appeared' >&2; exit 3; }\n"
                            "kill -TERM $(pgrep -P $tracer)\n"
                            "wait $tracer");
    if (result.exitCode == 77)
        GTEST_SKIP() << "strace is not installed";
    EXPECT_EQ(result.exitCode, 128 + SIGTERM) << result.err;
    EXPECT_FALSE(FileExists(PathOf("t.h")));
    EXPECT_EQ(ReadWholeFile(PathOf("data.bin")), data);
}

// An interrupt that arrives just as a failed run has removed its target
// (the read of /proc/self/mem fails at once) finds nothing left to remove:
// it must not report the removed file as left in place.
TEST_F(CliTest, InterruptRightAfterTheRemoval)
{
    CliResult result = Bash("command -v strace > /dev/null || { echo 'no strace' >&2; exit 77; }\n"
                            "strace -f -qq -o /dev/null -e trace=unlinkat -e inject=unlinkat:signal=SIGTERM"
                            " \"$CLI\" /proc/self/mem t.h");
    if (result.exitCode == 77)
        GTEST_SKIP() << "strace is not installed";
    EXPECT_EQ(result.exitCode, 128 + SIGTERM) << result.err;
    // Removed, so nothing to say (the interrupt ends the run before its report).
    EXPECT_EQ(result.err.find("hexorin-cli"), std::string::npos) << result.err;
    EXPECT_FALSE(FileExists(PathOf("t.h")));
}

// A named pipe with two names is no file whose contents a run could take
// from its other name: it is written as any pipe is.
TEST_F(CliTest, NamedPipeWithTwoNamesIsWritten)
{
    CliResult result = Bash("mkfifo pipe && ln pipe other && { cat pipe > got.h & } && \"$CLI\" data.bin other; "
                            "code=$?; wait; exit $code");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadWholeFile(PathOf("got.h")), ReferenceOutput(data, "", FormatCArray, true));
}

// An interrupt when the partial target can no longer be found by its name
// (moved meanwhile) removes nothing and says so, as a failed run does.
TEST_F(CliTest, InterruptSaysWhatItLeft)
{
    CliResult result = Bash(WithTargetMovedAway("t.h", "kill -TERM $cli; wait $cli"));
    EXPECT_EQ(result.exitCode, 128 + SIGTERM);
    EXPECT_EQ(result.err, "hexorin-cli: interrupted. The incomplete target could not be removed safely and was "
                          "left in place.\n");
    EXPECT_EQ(ReadWholeFile(PathOf("t.h")), "data\n");
    EXPECT_TRUE(FileExists(PathOf("moved.h")));
}

// The same when the name now holds a symbolic link to the moved file: the
// link is not the file written, so it stays, and so does the file.
TEST_F(CliTest, InterruptLeavesALinkPutInItsPlace)
{
    CliResult result = Bash("mkfifo in\n"
                            "\"$CLI\" in t.h & cli=$!\n"
                            "exec 3> in\n"
                            "for i in $(seq 2000); do [ -e t.h ] && break; sleep 0.01; done\n"
                            "mv t.h moved.h && ln -s moved.h t.h\n"
                            "kill -TERM $cli; wait $cli");
    EXPECT_EQ(result.exitCode, 128 + SIGTERM);
    EXPECT_EQ(result.err, "hexorin-cli: interrupted. The incomplete target could not be removed safely and was "
                          "left in place.\n");
    EXPECT_TRUE(IsSymlink("t.h"));
    EXPECT_TRUE(FileExists(PathOf("moved.h")));
}

// Past the shell's file size limit the write fails, is reported, and the
// partial target is removed; the program does not die of SIGXFSZ.
TEST_F(CliTest, FileSizeLimit)
{
    ASSERT_TRUE(WriteWholeFile(PathOf("big.bin"), PatternBytes(200000)));
    CliResult result = Bash("ulimit -f 100; \"$CLI\" big.bin t.h");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "hexorin-cli: Error Writing Target File: t.h: File too large\n");
    EXPECT_FALSE(FileExists(PathOf("t.h")));
}

// A named pipe as the target: the text goes to its reader, the run waits
// while there is none, and a reader that leaves early ends the run as a
// broken pipe, never as a success.
TEST_F(CliTest, PipeAsTarget)
{
    CliResult whole = Bash("mkfifo p && (cat p > copy.txt &) && \"$CLI\" data.bin p");
    EXPECT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_TRUE(WaitForFileText(PathOf("copy.txt"), ReferenceOutput(data, "", FormatCArray, true)));

    // A reader that opened before the run and reads only later: the run
    // blocks on the full pipe as any writer does, and the reader gets all.
    ASSERT_TRUE(WriteWholeFile(PathOf("big.bin"), PatternBytes(1000000)));
    CliResult slow = Bash("mkfifo s\n"
                          "exec 4<> s\n"  // the shell holds the pipe open: the run finds a reader at once
                          "\"$CLI\" big.bin s 4>&- & cli=$!\n"
                          "sleep 0.5\n"
                          "timeout 20 cat s 4>&- > slow.txt & reader=$!\n"
                          "wait $cli; status=$?\n"
                          "exec 4>&-\n"
                          "wait $reader\n"
                          "exit $status");
    EXPECT_EQ(slow.exitCode, 0) << slow.err;
    EXPECT_EQ(ReadWholeFile(PathOf("slow.txt")), ReferenceOutput(ReadWholeFile(PathOf("big.bin")), "", FormatCArray, true));

    CliResult noReader = Bash("mkfifo q && timeout 2 \"$CLI\" data.bin q");
    EXPECT_EQ(noReader.exitCode, 124) << "did not wait for a reader: " << noReader.err;

    ASSERT_TRUE(WriteWholeFile(PathOf("big.bin"), PatternBytes(1000000)));
    CliResult early = Bash("mkfifo r && (head -c 10 r > /dev/null &) && timeout 20 \"$CLI\" big.bin r");
    bool brokenPipe = early.exitCode == 128 + SIGPIPE ||
                      (early.exitCode == 1 && early.err.find("Broken pipe") != std::string::npos);
    EXPECT_TRUE(brokenPipe) << early.exitCode << " " << early.err;
}

// A standard stream the caller closed is a read or write error when named
// by "-", and no file opened by the run takes its place.
TEST_F(CliTest, ClosedStandardStreams)
{
    CliResult input = Bash("\"$CLI\" - t.h <&-");
    EXPECT_EQ(input.exitCode, 1);
    EXPECT_EQ(input.err, "hexorin-cli: Error Reading Source File: standard input: Bad file descriptor\n");
    EXPECT_FALSE(FileExists(PathOf("t.h")));
    CliResult output = Bash("\"$CLI\" data.bin - >&-");
    EXPECT_EQ(output.exitCode, 1);
    EXPECT_EQ(output.err, "hexorin-cli: Error Writing Target File: standard output: Bad file descriptor\n");
    CliResult files = Bash("\"$CLI\" data.bin t.h <&- >&-");
    EXPECT_EQ(files.exitCode, 0) << files.err;
    EXPECT_EQ(ReadWholeFile(PathOf("t.h")), ReferenceOutput(data, "", FormatCArray, true));
}

// Ctrl-C, SIGTERM and SIGHUP during a long run: the partial target (the
// file, not the link that leads to it) is removed, and the process ends by
// the signal.
TEST_F(CliTest, InterruptRemovesThePartialTarget)
{
    std::filesystem::create_symlink(PathOf("real.h"), PathOf("link.h"));
    struct Case {
        int signalNumber;
        const char* written;  // the name given to hexorin-cli
        const char* file;     // the file that name leads to
    } cases[] = {{SIGINT, "t.h", "t.h"}, {SIGTERM, "t.h", "t.h"}, {SIGHUP, "link.h", "real.h"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signalNumber);
        std::string target = PathOf(c.written);
        pid_t child = fork();
        if (child == 0) {
            execl(HEXORIN_CLI_PATH, "hexorin-cli", "/dev/zero", target.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(child, 0);
        // Endless input: wait until a good part of the output is on disk.
        bool writing = WaitForFileSize(PathOf(c.file), 1 << 20);
        kill(child, writing ? c.signalNumber : SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(writing) << "no output appeared";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signalNumber) << "wait status " << status;
        EXPECT_FALSE(FileExists(PathOf(c.file)));
    }
    EXPECT_TRUE(IsSymlink("link.h"));
}

// An object file interrupted mid-copy (endless input, copied through the
// buffer): the partial object goes as any partial target does.
TEST_F(CliTest, InterruptedObjectFileIsRemoved)
{
    CliResult result = Bash("\"$CLI\" --object /dev/zero t.o & cli=$!\n"
                            "for i in $(seq 2000); do [ \"$(stat -c %s t.o 2>/dev/null || echo 0)\" -gt 1048576 ] && break;"
                            " sleep 0.01; done\n"
                            "kill -TERM $cli; wait $cli");
    EXPECT_EQ(result.exitCode, 128 + SIGTERM) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(FileExists(PathOf("t.o")));
}

// Tests on a small disk of their own (a 64 KiB tmpfs) that fills up.
class CliFullDiskTest : public CliTest {
protected:
    void SetUp() override
    {
        CliTest::SetUp();
        ASSERT_TRUE(WriteWholeFile(PathOf("big.bin"), PatternBytes(200000)));
        std::filesystem::create_directory(PathOf("full"));
        CliResult mount = Bash("mount -t tmpfs -o size=64k hexorin-test full");
        mounted = mount.exitCode == 0;
        if (!mounted)
            GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << mount.err;
    }

    void TearDown() override
    {
        if (mounted)
            Bash("umount full");
        CliTest::TearDown();
    }

    bool mounted = false;
};

// A full disk behind a symbolic link, or behind a link to standard output:
// the file written is removed, never the link.
TEST_F(CliFullDiskTest, RemovesTheFileNotTheLink)
{
    CliResult link = Bash("ln -s full/real.h link.h && \"$CLI\" big.bin link.h");
    EXPECT_EQ(link.exitCode, 1);
    EXPECT_EQ(link.err, "hexorin-cli: Error Writing Target File: link.h: No space left on device\n");
    EXPECT_TRUE(IsSymlink("link.h"));
    EXPECT_FALSE(FileExists(PathOf("full/real.h")));

    // What /dev/stdout is on Linux, made here so that no system file is at stake.
    CliResult out = Bash("ln -s /proc/self/fd/1 stdout-link && \"$CLI\" big.bin stdout-link > full/x.h");
    EXPECT_EQ(out.exitCode, 1);
    EXPECT_EQ(out.err, "hexorin-cli: Error Writing Target File: stdout-link: No space left on device\n");
    EXPECT_TRUE(IsSymlink("stdout-link"));
    EXPECT_FALSE(FileExists(PathOf("full/x.h")));
}

// An object file on a full disk, from a file (copied inside the kernel) and
// from a pipe (copied through a buffer): reported, and the partial object
// is gone.
TEST_F(CliFullDiskTest, ObjectFileOnAFullDisk)
{
    for (const char* source : {"big.bin", "- < big.bin"}) {
        SCOPED_TRACE(source);
        CliResult result = Bash(std::string("\"$CLI\" --object ") + source + " full/data.o");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "hexorin-cli: Error Writing Target File: full/data.o: No space left on device\n");
        EXPECT_FALSE(FileExists(PathOf("full/data.o")));
    }
}

// Source and target on one small file system, where the kernel copies the
// object's data itself: the full disk is the target's failure, reported
// as such, and the partial object is gone.
TEST_F(CliFullDiskTest, ObjectCopiedInsideTheKernelOnAFullDisk)
{
    CliResult result = Bash("head -c 40000 big.bin > full/source.bin && \"$CLI\" --object full/source.bin full/data.o");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "hexorin-cli: Error Writing Target File: full/data.o: No space left on device\n");
    EXPECT_FALSE(FileExists(PathOf("full/data.o")));
}

// The target's name moved to another file meanwhile: the run cannot be sure
// what to remove, so it removes nothing and says so.
TEST_F(CliFullDiskTest, TargetMovedMeanwhileIsLeft)
{
    CliResult result = Bash(WithTargetMovedAway("full/t.h", "cat big.bin >&3 2> /dev/null; exec 3>&-\nwait $cli"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "hexorin-cli: Error Writing Target File: full/t.h: No space left on device. The "
                          "incomplete target could not be removed safely and was left in place.\n");
    EXPECT_EQ(ReadWholeFile(PathOf("full/t.h")), "data\n");
    EXPECT_TRUE(FileExists(PathOf("full/moved.h")));
}
#endif

}  // namespace
