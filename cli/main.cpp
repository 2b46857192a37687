// hexorin-cli: the conversion core for build scripts and terminals.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "conversion.h"
#include "platform.h"
#include "version.h"

namespace {

const char UsageLine[] =
    "usage: hexorin-cli [--asm | --c [--literal] [--const] [--static]] [--title NAME] [--no-terminator]\n"
    "                   SOURCE TARGET\n";

const char HelpText[] =
    "Writes SOURCE's bytes into TARGET as a C/C++ header (an unsigned char array\n"
    "and a NAME_Size macro) or as an assembler include (db lines between NAME: and\n"
    "NAME_End:, and NAME_Size EQU).\n"
    "\n"
    "  --c              C/C++ header (the default)\n"
    "  --literal        the C/C++ header's data as string literals: the same NAME\n"
    "                   and NAME_Size, compiled many times faster by GCC and Clang;\n"
    "                   the literal's own closing zero stays in the array, so\n"
    "                   sizeof NAME is NAME_Size + 1 with --no-terminator (MSVC\n"
    "                   takes no literal over 64 KiB: use --c there)\n"
    "  --const          const unsigned char NAME[]: read-only data (C header only)\n"
    "  --static         static unsigned char NAME[]: a header that several sources\n"
    "                   of one program may include (C header only)\n"
    "  --asm            assembler include\n"
    "  --title NAME     symbol name, written as given: a C (or assembler) identifier\n"
    "                   such as Logo_2 (an empty NAME means Output, the default)\n"
    "  --no-terminator  do not append a zero byte to the data\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "SOURCE - reads standard input; TARGET - writes standard output.\n"
    "An existing TARGET is replaced. Exit status: 0 done, 1 conversion failed,\n"
    "2 wrong arguments.\n";

unsigned char ReadBuffer[ReadBufferSize];
char OutputStreamBuffer[64 * 1024];  // standard output's own buffer is small

const FormatDescription* FormatOfOption(const char* argument)
{
    for (const FormatDescription& format : Formats) {
        if (std::strcmp(argument, format.option) == 0)
            return &format;
    }
    return nullptr;
}

// Messages are put together here, then written at once.
char Message[4096];

// Appends the texts to Message, as far as they fit.
void AddToMessage(const char* first, const char* second = "", const char* third = "")
{
    const char* texts[] = {first, second, third};
    for (const char* text : texts) {
        size_t used = std::strlen(Message);
        std::snprintf(Message + used, sizeof Message - used, "%s", text);
    }
}

// Appends a path of at most `room` bytes: a longer one keeps its start and
// its end around "...", cut between characters, so that the message still
// ends with its reason.
void AddPath(const char* path, size_t room)
{
    size_t length = std::strlen(path);
    if (length <= room) {
        AddToMessage(path);
        return;
    }
    const char ellipsis[] = "...";
    size_t head = (room - (sizeof ellipsis - 1)) / 2;
    size_t tail = length - (room - (sizeof ellipsis - 1) - head);
    while (head > 0 && (path[head] & 0xC0) == 0x80)  // not inside a UTF-8 character
        --head;
    while (tail < length && (path[tail] & 0xC0) == 0x80)
        ++tail;
    size_t used = std::strlen(Message);
    std::memcpy(Message + used, path, head);
    std::memcpy(Message + used + head, ellipsis, sizeof ellipsis - 1);
    Message[used + head + sizeof ellipsis - 1] = '\0';
    AddToMessage(path + tail);
}

int UsageError(const char* problem, const char* argument)
{
    Message[0] = '\0';
    AddToMessage("hexorin-cli: ", problem, argument);
    AddToMessage("\n", UsageLine);
    WriteMessage(Message);
    return 2;
}

// Help and version go to standard output; a script may read them, so a
// failed write is a failure, not silence and success.
int Show(const char* first, const char* second)
{
    std::fputs(first, stdout);
    std::fputs(second, stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    int error = errno;
    Message[0] = '\0';
    AddToMessage("hexorin-cli: cannot write to standard output: ", std::strerror(error), "\n");
    WriteMessage(Message);
    return 1;
}

void ReportFailure(const ConversionOutcome& outcome, const ConversionSettings& settings)
{
    const char* first = nullptr;
    const char* second = nullptr;
    switch (outcome.result) {
    case ResultSourceUnreadable:
        first = settings.sourcePath;
        break;
    case ResultSameFile:
    case ResultSamenessUnknown:
        first = settings.sourcePath;
        second = settings.targetPath;
        break;
    case ResultTargetHasOtherNames:
    case ResultTargetNotCreated:
    case ResultTargetNotWritten:
        first = settings.targetPath;
        break;
    default:
        break;
    }
    // The reason and the note end the message whatever the paths' length;
    // the paths share the room that is left.
    char ending[512] = "";
    if (outcome.systemError != 0)
        std::snprintf(ending, sizeof ending, ": %s", std::strerror(outcome.systemError));
    if (outcome.partialTargetKept) {
        size_t used = std::strlen(ending);
        std::snprintf(ending + used, sizeof ending - used, ". %s", PartialTargetKeptNote);
    }
    size_t fixed = std::strlen("hexorin-cli: ") + std::strlen(outcome.message) + std::strlen(ending) +
                   std::strlen(": ") + std::strlen(" and ") + std::strlen("\n");
    size_t room = (sizeof Message - 1 - fixed) / (second ? 2 : 1);

    Message[0] = '\0';
    AddToMessage("hexorin-cli: ", outcome.message);
    if (first) {
        AddToMessage(": ");
        AddPath(first, room);
    }
    if (second) {
        AddToMessage(" and ");
        AddPath(second, room);
    }
    AddToMessage(ending, "\n");
    WriteMessage(Message);
}

}  // namespace

int main(int argc, char** argv)
{
    PrepareProcess();
    ConversionSettings settings = {};
    settings.title = "";
    settings.format = FormatCArray;
    settings.appendTerminator = true;
    const char* paths[2] = {nullptr, nullptr};
    int pathCount = 0;
    bool optionsEnded = false;
    bool literal = false;

    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        bool isOption = !optionsEnded && argument[0] == '-' && argument[1] != '\0';
        if (!isOption) {
            if (pathCount == 2)
                return UsageError("unexpected argument: ", argument);
            paths[pathCount++] = argument;
        } else if (std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
        } else if (const FormatDescription* format = FormatOfOption(argument)) {
            // --literal is a way of writing the C header, like --const: --c
            // keeps it, --asm refuses it.
            if (format->format == FormatCLiteral)
                literal = true;
            else
                settings.format = format->format;
        } else if (std::strcmp(argument, "--const") == 0) {
            settings.constData = true;
        } else if (std::strcmp(argument, "--static") == 0) {
            settings.staticData = true;
        } else if (std::strcmp(argument, "--no-terminator") == 0) {
            settings.appendTerminator = false;
        } else if (std::strcmp(argument, "--title") == 0 || std::strncmp(argument, "--title=", 8) == 0) {
            bool joined = argument[7] == '=';
            const char* title = joined ? argument + 8 : i + 1 < argc ? argv[++i] : nullptr;
            if (!title)
                return UsageError("--title needs a name", "");
            // A separate name that starts with "-" is an option whose name was
            // forgotten ("--title --asm"); one joined by "=" was meant as it is.
            if (!joined && title[0] == '-')
                return UsageError("--title needs a name, not an option: ", title);
            settings.title = title;
        } else if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            return Show(UsageLine, HelpText);
        } else if (std::strcmp(argument, "--version") == 0) {
            return Show("hexorin-cli " HEXORIN_VERSION_TEXT, "\n");
        } else {
            return UsageError("unknown option: ", argument);
        }
    }
    if (literal && settings.format == FormatAssembler)
        return UsageError("--literal belongs to the C header, not to ", DescriptionOf(settings.format).option);
    if (literal)
        settings.format = FormatCLiteral;
    if ((settings.constData || settings.staticData) && !DescriptionOf(settings.format).takesQualifiers)
        return UsageError("--const and --static belong to the C header, not to ", DescriptionOf(settings.format).option);
    if (pathCount < 2)
        return UsageError(pathCount == 0 ? "missing SOURCE and TARGET" : "missing TARGET", "");

    settings.sourcePath = paths[0];
    settings.targetPath = paths[1];
    if (std::strcmp(paths[0], "-") == 0) {
        UseBinaryMode(stdin);
        settings.sourceStream = stdin;
        settings.sourcePath = "standard input";
    }
    if (std::strcmp(paths[1], "-") == 0) {
        UseBinaryMode(stdout);
        std::setvbuf(stdout, OutputStreamBuffer, _IOFBF, sizeof OutputStreamBuffer);
        settings.targetStream = stdout;
        settings.targetPath = "standard output";
    }

    ConversionOutcome outcome = RunConversion(settings, ReadBuffer);
    if (outcome.result != ResultCompleted) {
        ReportFailure(outcome, settings);
        return 1;
    }
    return 0;
}
