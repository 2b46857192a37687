// hexorin-cli: the conversion core for build scripts and terminals.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#ifdef _WIN32
#include <windows.h>
#include <io.h>
#else
#include <csignal>
#include <unistd.h>
#endif

#include "conversion.h"
#include "files.h"
#include "version.h"

namespace {

const char UsageLine[] =
    "usage: hexorin-cli [--asm | --c [--const] [--static]] [--title NAME] [--no-terminator] SOURCE TARGET\n";

const char HelpText[] =
    "Writes SOURCE's bytes into TARGET as a C/C++ header (an unsigned char array\n"
    "and a NAME_Size macro) or as an assembler include (db lines between NAME: and\n"
    "NAME_End:, and NAME_Size EQU).\n"
    "\n"
    "  --c              C/C++ header (the default)\n"
    "  --const          const unsigned char NAME[]: read-only data (C header only)\n"
    "  --static         static unsigned char NAME[]: a header that several sources\n"
    "                   of one program may include (C header only)\n"
    "  --asm            assembler include\n"
    "  --title NAME     symbol name (default: Output)\n"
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

// Writes Message to standard error. A Windows console is given it in
// UTF-16, so that it shows every name readably whatever its own code page;
// a file or pipe gets the bytes as they are (UTF-8 where the manifest's
// code page holds).
void SayMessage()
{
#ifdef _WIN32
    static wchar_t wide[sizeof Message];
    HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode, written;
    int count = GetConsoleMode(console, &mode) ? MultiByteToWideChar(CP_ACP, 0, Message, -1, wide, sizeof Message) : 0;
    if (count > 1 && WriteConsoleW(console, wide, static_cast<DWORD>(count - 1), &written, nullptr))
        return;
#endif
    std::fputs(Message, stderr);
}

// Appends the texts to Message, as far as they fit.
void AddToMessage(const char* first, const char* second = "", const char* third = "")
{
    const char* texts[] = {first, second, third};
    for (const char* text : texts) {
        size_t used = std::strlen(Message);
        std::snprintf(Message + used, sizeof Message - used, "%s", text);
    }
}

int UsageError(const char* problem, const char* argument)
{
    Message[0] = '\0';
    AddToMessage("hexorin-cli: ", problem, argument);
    AddToMessage("\n", UsageLine);
    SayMessage();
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
    SayMessage();
    return 1;
}

void UseBinaryMode(FILE* stream)
{
#ifdef _WIN32
    _setmode(_fileno(stream), _O_BINARY);
#else
    (void)stream;
#endif
}

#ifdef _WIN32

// Ctrl-C, Ctrl-Break, a closed console: the partial target goes with the
// process, which ends as Windows ends an interrupted console program. It
// ends here rather than by the default handler, which under Wine reports
// success, and without exit's clean-up, which could wait on the stream the
// main thread is writing.
BOOL WINAPI OnConsoleEvent(DWORD)
{
    RemoveTarget();
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

void PrepareProcess()
{
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

#else

// An interrupted run removes its partial target, as make does, and then
// ends by the signal as if it had not been caught.
void OnInterrupt(int signalNumber)
{
    int savedError = errno;
    RemoveTarget();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
    errno = savedError;
}

void PrepareProcess()
{
    // A descriptor among 0 to 2 left closed by the caller is held by
    // /dev/null, opened the wrong way round, so that no file opened later
    // lands there by accident and "-" on it fails as a read or a write.
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
            int reserved = open("/dev/null", descriptor == 0 ? O_WRONLY : O_RDONLY);
            if (reserved != descriptor && reserved >= 0)
                close(reserved);
        }
    }
    // Past a file size limit a write then fails with "File too large"
    // instead of the process dying silently.
    std::signal(SIGXFSZ, SIG_IGN);
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigfillset(&action.sa_mask);
    const int interrupts[] = {SIGINT, SIGTERM, SIGHUP};
    for (int signalNumber : interrupts) {
        struct sigaction previous;
        // A signal the caller ignores (nohup, a background job) stays ignored.
        if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
            sigaction(signalNumber, &action, nullptr);
    }
}

#endif

void ReportFailure(const ConversionOutcome& outcome, const ConversionSettings& settings)
{
    Message[0] = '\0';
    AddToMessage("hexorin-cli: ", outcome.message);
    switch (outcome.result) {
    case ResultSourceUnreadable:
        AddToMessage(": ", settings.sourcePath);
        break;
    case ResultSameFile:
        AddToMessage(": ", settings.sourcePath, " and ");
        AddToMessage(settings.targetPath);
        break;
    case ResultTargetNotCreated:
    case ResultTargetNotWritten:
        AddToMessage(": ", settings.targetPath);
        break;
    default:
        break;
    }
    if (outcome.systemError != 0)
        AddToMessage(": ", std::strerror(outcome.systemError));
    if (outcome.partialTargetKept)
        AddToMessage(". ", PartialTargetKeptNote);
    AddToMessage("\n");
    SayMessage();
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
            settings.format = format->format;
        } else if (std::strcmp(argument, "--const") == 0) {
            settings.constData = true;
        } else if (std::strcmp(argument, "--static") == 0) {
            settings.staticData = true;
        } else if (std::strcmp(argument, "--no-terminator") == 0) {
            settings.appendTerminator = false;
        } else if (std::strcmp(argument, "--title") == 0) {
            if (i + 1 == argc)
                return UsageError("--title needs a name", "");
            settings.title = argv[++i];
        } else if (std::strncmp(argument, "--title=", 8) == 0) {
            settings.title = argument + 8;
        } else if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            return Show(UsageLine, HelpText);
        } else if (std::strcmp(argument, "--version") == 0) {
            return Show("hexorin-cli " HEXORIN_VERSION_TEXT, "\n");
        } else {
            return UsageError("unknown option: ", argument);
        }
    }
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
