// SPDX-License-Identifier: MIT
// hexorin-cli: the conversion core for build scripts and terminals.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bundle.h"
#include "conversion.h"
#include "if_changed.h"
#include "machine_of.h"
#include "platform.h"
#include "version.h"

namespace {

// Written after every usage error and at the head of --help. Its three forms are a single
// conversion, a bundle, and the --machine-of query.
const char UsageLine[] =
    "usage: hexorin-cli [--asm | --c [--literal] [--const] [--static] |\n"
    "                    --object[=MACHINE] [--const] [--hidden] | --object-header [--const]]\n"
    "                   [--length-variable=TYPE] [--title NAME] [--no-terminator]\n"
    "                   [--if-changed] [--] SOURCE TARGET\n"
    "       hexorin-cli --bundle [--c [--literal] | --object[=MACHINE] [--hidden] |\n"
    "                    --object-header] [--const] [--no-terminator] [--all]\n"
    "                   [--title NAME] [--depfile=FILE | --if-changed]\n"
    "                   [--] SOURCE... TARGET\n"
    "       hexorin-cli --machine-of [--] COMPILER [FLAG...]\n";

// Follows UsageLine in --help. The list of machines is not written here: ShowMachines prints it
// from ObjectMachines after this text.
const char HelpText[] =
    "\n"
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
    "  --const          const unsigned char NAME[]: read-only data (C header and\n"
    "                   object file)\n"
    "  --static         static unsigned char NAME[]: a header that several sources\n"
    "                   of one program may include (C header only)\n"
    "  --asm            assembler include\n"
    "  --object         a relocatable object file that holds the bytes, for the\n"
    "  --object=MACHINE linker as it is: no compile at all. Global symbols NAME\n"
    "                   (the first byte), NAME_End (past the last) and NAME_Size\n"
    "                   (absolute, the size); data aligned to 16 bytes, read-only\n"
    "                   with --const. MACHINE is one of those listed below;\n"
    "                   without it, the machine hexorin-cli was built for. NAME\n"
    "                   must be a C identifier, not a keyword of C or C++. A pipe\n"
    "                   may be the source or the target, not both. Where the file\n"
    "                   system shares extents (btrfs, XFS), a source of 1 MiB or\n"
    "                   more is cloned, not copied: no time or space for its size\n"
    "  --hidden         the object's symbols are for the module it is linked into\n"
    "                   (ELF hidden, Mach-O private extern): a shared library that\n"
    "                   embeds data keeps its own, whatever other modules define\n"
    "  --object-header  the C/C++ header that goes with --object's file: extern\n"
    "                   declarations of NAME[NAME_Size] and NAME_End[], and\n"
    "                   NAME_Size, so that sizeof NAME is NAME_Size\n"
    "  --length-variable=TYPE\n"
    "                   also TYPE NAME_len, the size as NAME_Size counts it, as\n"
    "                   code written for xxd -i declares it (extern unsigned int\n"
    "                   NAME_len;): defined by the C headers and the object file,\n"
    "                   declared by --object-header. TYPE is one of int,\n"
    "                   \"unsigned int\", long, \"unsigned long\", \"long long\",\n"
    "                   \"unsigned long long\", size_t\n"
    "  --title NAME     symbol name, written as given: a C (or assembler) identifier\n"
    "                   such as Logo_2 (an empty NAME means Output, the default);\n"
    "                   a C header whose NAME is none is written with a warning\n"
    "  --no-terminator  do not append a zero byte to the data (xxd -i appends none)\n"
    "  --bundle         every SOURCE, file or folder, into one TARGET, each file\n"
    "                   found by its path: a folder gives every regular file below\n"
    "                   it (links followed), named by its path in the folder with\n"
    "                   / between parts (css/app.css); a file given by itself, its\n"
    "                   own name. Files sorted by the bytes of their paths. In C:\n"
    "                     NAME_Count        the number of files\n"
    "                     const unsigned char *NAME_Find(const char *path,\n"
    "                                                    size_t *size)\n"
    "                     const char *NAME_Path(size_t index)\n"
    "                     const unsigned char *NAME_At(size_t index, size_t *size)\n"
    "                   (null where there is no such file; size may be null). Each\n"
    "                   file's bytes start on a 16-byte boundary, a zero byte after\n"
    "                   them. --c and --literal write a header that holds the data:\n"
    "                   define NAME_IMPLEMENTATION in one source before including\n"
    "                   it; --object holds it in an object file, --object-header\n"
    "                   declares it. NAME must be a C identifier\n"
    "  --all            with --bundle: names that start with . too (left out\n"
    "                   otherwise, files and folders alike)\n"
    "  --depfile=FILE   with --bundle: FILE gets a make rule: TARGET depends on\n"
    "                   every file and folder read\n"
    "  --if-changed     TARGET keeps its bytes and its time where the new ones are\n"
    "                   the same (the run writes TARGET.hexorin-new, then puts it\n"
    "                   in TARGET's place or removes it): an object header that\n"
    "                   new bytes of the same size leave as it was recompiles\n"
    "                   nothing\n"
    "  --machine-of     prints the --object MACHINE that COMPILER with those FLAGs\n"
    "                   builds for, or none (then use a header: --c, --literal),\n"
    "                   as hexorin_embed() asks it: COMPILER -E on a probe whose\n"
    "                   text names the machine; for Meson and make\n"
    "  -h, --help       show this help and exit\n"
    "  --version        show the version and exit\n"
    "  --               what follows is SOURCE and TARGET, even if it starts with -\n"
    "\n"
    "SOURCE - reads standard input; TARGET - writes standard output.\n"
    "An existing TARGET is replaced. Exit status: 0 done, 1 conversion failed,\n"
    "2 wrong arguments.\n";

// Appended to the message when --length-variable names an unknown type; it lists the same types as
// the help.
const char LengthTypeList[] =
    " (one of int, \"unsigned int\", long, \"unsigned long\", \"long long\", \"unsigned long long\", size_t)";

// " (one of NAME, NAME, ...)", every machine of the table, made at the start.
char MachineList[1024];

// Fills MachineList before any argument is read, because the usage errors for --object=MACHINE
// append it. No comma goes before an entry whose machine value is 0, so that entry opens the list
// as " (one of NAME".
void ListMachines()
{
    size_t used = std::snprintf(MachineList, sizeof MachineList, " (one of");
    for (const ObjectMachineDescription& machine : ObjectMachines) {
        used += std::snprintf(MachineList + used, sizeof MachineList - used, "%s %s",
                              machine.machine == 0 ? "" : ",", machine.name);
    }
    std::snprintf(MachineList + used, sizeof MachineList - used, ")");
}

// The help's closing lines: the machines, a few to a line.
void ShowMachines()
{
    // Each name takes its length plus two leading spaces. A line breaks before a name that would
    // carry it past 78 columns, but not before a line's first name, so an over-long name still
    // prints. For example, with names 8 characters wide (10 with the spaces), seven fit on a line
    // (70), and the eighth would reach 80.
    std::fputs("\nMachines for --object=MACHINE:\n", stdout);
    size_t column = 0;
    for (const ObjectMachineDescription& machine : ObjectMachines) {
        size_t width = std::strlen(machine.name) + 2;
        if (column > 0 && column + width > 78) {
            std::fputs("\n", stdout);
            column = 0;
        }
        std::fputs("  ", stdout);
        std::fputs(machine.name, stdout);
        column += width;
    }
    std::fputs("\n", stdout);
}

// Where a title stops being a C identifier: the offending character, or
// null for an identifier (an empty title stands for Output).
const char* FirstNonIdentifierCharacter(const char* title)
{
    // A digit is refused only in the first place, so "2Logo" stops at once while "Logo_2" passes.
    // An empty title passes both checks and gives null.
    if (title[0] >= '0' && title[0] <= '9')
        return title;
    for (; *title != '\0'; ++title) {
        char c = *title;
        // Only ASCII letters, digits and underscore pass; any byte of a multi-byte UTF-8 character
        // stops the scan there.
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return title;
    }
    return nullptr;
}

// The keywords of C (C89 to C23) and C++ (C++98 to C++23), and C++'s
// alternative tokens: a symbol by one of these names cannot be named.
const char* const Keywords[] = {
    "_Alignas", "_Alignof", "_Atomic", "_BitInt", "_Bool", "_Complex", "_Decimal128", "_Decimal32", "_Decimal64",
    "_Generic", "_Imaginary", "_Noreturn", "_Static_assert", "_Thread_local", "alignas", "alignof", "and", "and_eq",
    "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch", "char", "char16_t", "char32_t", "char8_t",
    "class", "co_await", "co_return", "co_yield", "compl", "concept", "const", "const_cast", "consteval", "constexpr",
    "constinit", "continue", "decltype", "default", "delete", "do", "double", "dynamic_cast", "else", "enum",
    "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if", "inline", "int", "long",
    "mutable", "namespace", "new", "noexcept", "not", "not_eq", "nullptr", "operator", "or", "or_eq", "private",
    "protected", "public", "register", "reinterpret_cast", "requires", "restrict", "return", "short", "signed",
    "sizeof", "static", "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local",
    "throw", "true", "try", "typedef", "typeid", "typename", "typeof", "typeof_unqual", "union", "unsigned", "using",
    "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq"};

// A linear, case-sensitive search of Keywords: "Int" or "NULL" is not a keyword here.
bool IsKeyword(const char* title)
{
    for (const char* keyword : Keywords) {
        if (std::strcmp(title, keyword) == 0)
            return true;
    }
    return false;
}

// An object's title: a C identifier of at most 1024 characters.
bool IsIdentifier(const char* title)
{
    // An empty title passes, since FirstNonIdentifierCharacter returns null for it; the length
    // limit applies only after the character check.
    return !FirstNonIdentifierCharacter(title) && std::strlen(title) <= 1024;
}

// Every option, for "did you mean".
const char* const OptionNames[] = {"--c", "--literal", "--const", "--static", "--asm", "--object", "--hidden", "--object-header",
                                   "--length-variable", "--title", "--no-terminator", "--help", "--version",
                                   "--bundle", "--all", "--depfile", "--machine-of",
                                   "--if-changed"};

// The number of single-character edits between two short texts (longer
// ones are far from every option anyway).
size_t EditDistance(const char* a, const char* b)
{
    // Texts of 32 characters or more get 32, far above the cutoff of 3 that NearestOption uses, so
    // they never get a suggestion.
    const size_t longest = 32;
    size_t lengthA = std::strlen(a), lengthB = std::strlen(b);
    if (lengthA >= longest || lengthB >= longest)
        return longest;
    // One row of the edit-distance table. Before row[j] is overwritten, it holds the distance
    // between a's first i-1 characters and b's first j characters. `diagonal` keeps the old
    // row[j-1] that the next column needs.
    size_t row[longest + 1];
    for (size_t j = 0; j <= lengthB; ++j)
        row[j] = j;
    for (size_t i = 1; i <= lengthA; ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= lengthB; ++j) {
            size_t above = row[j];
            // Diagonal is a substitution (free on equal characters), above a deletion from a, and
            // row[j-1] an insertion. For example, "--cosnt" against "--const" costs two
            // substitutions, so the distance is 2.
            size_t best = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
            if (above + 1 < best)
                best = above + 1;
            if (row[j - 1] + 1 < best)
                best = row[j - 1] + 1;
            row[j] = best;
            diagonal = above;
        }
    }
    // After the last row, row[lengthB] is the distance between the whole of a and the whole of b.
    return row[lengthB];
}

// The option an unknown one was most likely meant to be, or null: at most
// two edits away, its value (after "=") left aside.
const char* NearestOption(const char* argument)
{
    // Zero-filled, so the copy of up to 31 characters below stays terminated without another
    // write.
    char name[32] = "";
    size_t length = 0;
    while (argument[length] != '\0' && argument[length] != '=')
        ++length;
    // A name of 32 or more characters before "=" gets no suggestion.
    if (length >= sizeof name)
        return nullptr;
    std::memcpy(name, argument, length);
    const char* nearest = nullptr;
    // Starting at 3 keeps only options at most two edits away. Because only a strictly smaller
    // distance replaces the best, a tie goes to the option listed first in OptionNames. For
    // example, "--titel=x" compares "--titel" to "--title", a distance of 2, so it is suggested.
    size_t best = 3;
    for (const char* option : OptionNames) {
        size_t distance = EditDistance(name, option);
        if (distance < best) {
            best = distance;
            nearest = option;
        }
    }
    return nearest;
}

// The working buffer handed to both RunConversion and MakeBundle.
unsigned char ReadBuffer[ReadBufferSize];
// Installed with setvbuf only when the target is standard output, before anything is written
// there.
char OutputStreamBuffer[64 * 1024];  // standard output's own buffer is small

// Exact match against each format's option text. The --object=MACHINE form is caught earlier by
// its prefix and never reaches this.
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
    // snprintf stops at the buffer's end, so text that does not fit is cut off rather than written
    // past Message.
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
    // Example: with room 11 and a path of 20 bytes, head is (11 - 3) / 2 = 4 and tail is 20 - (8 -
    // 4) = 16. The result is the first 4 bytes, "...", and the last 4 bytes: 11 in all.
    size_t length = std::strlen(path);
    if (length <= room) {
        AddToMessage(path);
        return;
    }
    const char ellipsis[] = "...";
    size_t head = (room - (sizeof ellipsis - 1)) / 2;
    size_t tail = length - (room - (sizeof ellipsis - 1) - head);
    // Moves the head cut back, and the tail cut forward, past UTF-8 continuation bytes (10xxxxxx).
    // The shortened path can end up below room, but never above it.
    while (head > 0 && (path[head] & 0xC0) == 0x80)  // not inside a UTF-8 character
        --head;
    while (tail < length && (path[tail] & 0xC0) == 0x80)
        ++tail;
    // The head and the ellipsis are copied by hand and terminated, because AddToMessage takes only
    // whole strings; the tail then goes through AddToMessage.
    size_t used = std::strlen(Message);
    std::memcpy(Message + used, path, head);
    std::memcpy(Message + used + head, ellipsis, sizeof ellipsis - 1);
    Message[used + head + sizeof ellipsis - 1] = '\0';
    AddToMessage(path + tail);
}

// Describes the offending byte by kind: a leading digit, a printable ASCII character in quotes, or
// anything else (space, control, non-ASCII) as hex. The position is 1-based; for "Logo-2" it reads
// "'-' at position 5".
void WarnOfTitle(const char* title, const char* offending)
{
    char character[16];
    unsigned char byte = static_cast<unsigned char>(*offending);
    // A digit is offending only at index 0, since FirstNonIdentifierCharacter accepts digits
    // elsewhere.
    if (offending == title && byte >= '0' && byte <= '9')
        std::snprintf(character, sizeof character, "a leading digit");
    else if (byte > ' ' && byte < 0x7F)
        std::snprintf(character, sizeof character, "'%c'", byte);
    else
        std::snprintf(character, sizeof character, "byte 0x%02X", byte);
    char position[96];
    std::snprintf(position, sizeof position, " (%s at position %d): the header will not compile\n", character,
                  static_cast<int>(offending - title) + 1);
    Message[0] = '\0';
    AddToMessage("hexorin-cli: warning: the title is not a C identifier: ");
    // The title is cut to 1024 bytes around "...", so the position text that follows still fits.
    AddPath(title, 1024);
    AddToMessage(position);
    WriteMessage(Message);
}

void WarnOfKeyword(const char* title)
{
    Message[0] = '\0';
    // A keyword is short, so the title needs no AddPath cut here.
    AddToMessage("hexorin-cli: warning: the title is a keyword of C or C++: ", title,
                 ": the header will not compile\n");
    WriteMessage(Message);
}

// Every refusal of the arguments ends here. The 2 it returns is what main gives back as the exit
// status for wrong arguments.
int UsageError(const char* problem, const char* argument, const char* more = "")
{
    Message[0] = '\0';
    // The layout is "hexorin-cli: " + problem + argument + more, then a newline and the usage
    // lines.
    AddToMessage("hexorin-cli: ", problem, argument);
    AddToMessage(more);
    AddToMessage("\n", UsageLine);
    WriteMessage(Message);
    return 2;
}

// Help and version go to standard output; a script may read them, so a
// failed write is a failure, not silence and success.
int Show(const char* first, const char* second, bool machines = false)
{
    // Only --help passes machines, so --version prints just its line.
    std::fputs(first, stdout);
    std::fputs(second, stdout);
    if (machines)
        ShowMachines();
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    // Saved before strerror and the message writes, which may change errno.
    int error = errno;
    Message[0] = '\0';
    AddToMessage("hexorin-cli: cannot write to standard output: ", std::strerror(error), "\n");
    WriteMessage(Message);
    return 1;
}

// What ends a failure's message: the system's reason and the note on a
// partial target left in place.
void PutEnding(const ConversionOutcome& outcome, char* ending, size_t size)
{
    // Empty when the outcome has neither a system error nor a partial target.
    ending[0] = '\0';
    if (outcome.systemError != 0)
        std::snprintf(ending, size, ": %s", std::strerror(outcome.systemError));
    if (outcome.partialTargetKept) {
        size_t used = std::strlen(ending);
        std::snprintf(ending + used, size - used, ". %s", PartialTargetKeptNote);
    }
}

// Which paths the message names depends on the result. Any result not listed names no path, only
// the message and the ending.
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
    case ResultSourceChangedSize:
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
    char ending[512];
    PutEnding(outcome, ending, sizeof ending);
    // Counts every constant piece, including ": " and " and " even when they go unused, so the
    // paths cannot push the reason or the note out of Message.
    size_t fixed = std::strlen("hexorin-cli: ") + std::strlen(outcome.message) + std::strlen(ending) +
                   std::strlen(": ") + std::strlen(" and ") + std::strlen("\n");
    // Example: with fixed at 100, one path gets (4095 - 100) = 3995 bytes, and two paths get 1997
    // each.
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

// A bundle's failure: its message, the paths it is about, and the
// system's reason.
int ReportBundleFailure(const BundleOutcome& bundle)
{
    const ConversionOutcome& outcome = bundle.outcome;
    char ending[512];
    PutEnding(outcome, ending, sizeof ending);
    Message[0] = '\0';
    AddToMessage("hexorin-cli: ", outcome.message);
    // The 16 spare bytes cover the ": " and " and " separators and the newline. The room is halved
    // whether or not a second path is present.
    const size_t room = (sizeof Message - 1 - std::strlen(Message) - std::strlen(ending) - 16) / 2;
    for (int i = 0; i < 2; ++i) {
        if (bundle.paths[i]) {
            AddToMessage(i == 0 ? ": " : " and ");
            AddPath(bundle.paths[i], room);
        }
    }
    AddToMessage(ending, "\n");
    WriteMessage(Message);
    // A path given twice is a mistake in the arguments.
    return outcome.result == ResultSamePath ? 2 : 1;
}

// After a run that succeeded: with --if-changed it wrote `written`, beside
// `target`, and the target takes its bytes where they differ.
int Settle(const char* written, const char* target)
{
    // Without --if-changed, `written` is null and a run that reached here has already succeeded.
    if (!written || SettleTarget(written, target))
        return 0;
    // errno from SettleTarget is saved before remove, which may change it.
    const int error = errno;
    // The file beside the target is removed, so a failed settle leaves no TARGET.hexorin-new
    // behind.
    std::remove(written);
    Message[0] = '\0';
    AddToMessage("hexorin-cli: cannot put the new bytes in place: ");
    AddPath(target, 2048);
    AddToMessage(": ", std::strerror(error), "\n");
    WriteMessage(Message);
    return 1;
}

// hexorin-cli --bundle: the arguments left are the sources and the target.
int RunBundle(const ConversionSettings& settings, bool literal, bool allNames, const char* dependencyPath,
              bool ifChanged, const char* const* paths, int pathCount)
{
    // Every refusal here is a usage error returning 2, checked before any path is looked at.
    if (settings.format == FormatAssembler)
        return UsageError("--bundle takes --c, --literal, --object and --object-header, not --asm", "");
    if (settings.staticData || settings.lengthVariable != LengthNone)
        return UsageError("--static and --length-variable belong to a single file, not to --bundle", "");
    if (settings.hiddenSymbols && settings.format != FormatObject)
        return UsageError("--hidden belongs to --object, not to ", DescriptionOf(settings.format).option);
    // An empty title means Output, so the checks below run on "Output".
    const char* title = settings.title[0] == '\0' ? "Output" : settings.title;
    // Its symbol is NAME_Data, which an object takes up to 1024 characters long.
    if (!IsIdentifier(title) || std::strlen(title) > 1024 - std::strlen("_Data"))
        return UsageError("the title of a bundle must be a C identifier of at most 1019 characters: ", title);
    if (IsKeyword(title))
        return UsageError("the title of a bundle must not be a keyword of C or C++: ", title);
    // The last path is the target, so a bundle needs at least one source besides it.
    if (pathCount < 2)
        return UsageError(pathCount == 0 ? "missing SOURCE and TARGET" : "missing TARGET", "");
    // Stops before the last path: only the target may be "-".
    for (int i = 0; i + 1 < pathCount; ++i) {
        if (std::strcmp(paths[i], "-") == 0)
            return UsageError("a bundle's sources are files and folders, not standard input", "");
    }
    BundleSettings bundle = {};
    bundle.sources = paths;
    bundle.sourceCount = pathCount - 1;
    bundle.targetPath = paths[pathCount - 1];
    bundle.title = title;
    // --literal stays a flag until here; main has already refused it with any format other than
    // FormatCArray.
    bundle.format = literal ? FormatCLiteral : settings.format;
    bundle.objectMachine = settings.objectMachine;
    bundle.constData = settings.constData;
    bundle.appendTerminator = settings.appendTerminator;
    bundle.hiddenSymbols = settings.hiddenSymbols;
    bundle.allNames = allNames;
    bundle.dependencyPath = dependencyPath;
    // Standard output as the target: binary mode, so bytes pass unchanged, and the larger buffer.
    if (std::strcmp(bundle.targetPath, "-") == 0) {
        if (dependencyPath || ifChanged)
            return UsageError(ifChanged ? "--if-changed" : "--depfile", " needs a TARGET file, not standard output");
        UseBinaryMode(stdout);
        std::setvbuf(stdout, OutputStreamBuffer, _IOFBF, sizeof OutputStreamBuffer);
        bundle.targetStream = stdout;
        bundle.targetPath = "standard output";
    } else if (ifChanged) {
        // A make rule naming TARGET could see it keep an old time under --if-changed, so both are
        // refused together.
        if (dependencyPath)
            return UsageError("--depfile names TARGET, which --if-changed may leave as it was: choose one", "");
        // The bundle is written to TARGET.hexorin-new. paths[pathCount - 1] still holds the real
        // target that Settle compares it with.
        bundle.targetPath = PathBeside(bundle.targetPath);
        if (!bundle.targetPath)
            return UsageError("TARGET's name is too long for --if-changed: ", paths[pathCount - 1]);
    }
    BundleOutcome outcome = MakeBundle(bundle, ReadBuffer);
    if (outcome.outcome.result != ResultCompleted)
        return ReportBundleFailure(outcome);
    // Only with --if-changed is there a file beside the target to settle.
    return Settle(ifChanged ? bundle.targetPath : nullptr, paths[pathCount - 1]);
}

}  // namespace

// PrepareProcess runs first, then ListMachines, so MachineList is ready before any usage error can
// need it.
int main(int argc, char** argv)
{
    PrepareProcess();
    ListMachines();
    // Everything after it is the compiler's command, flags and all.
    if (argc >= 2 && std::strcmp(argv[1], "--machine-of") == 0) {
        // Example: "hexorin-cli --machine-of -- cc -O2" skips 3, passing "cc -O2" with a count of
        // 2. Without "--", it skips 2.
        const int skip = argc >= 3 && std::strcmp(argv[2], "--") == 0 ? 3 : 2;
        // With nothing after --machine-of (or after its "--"), there is no compiler to run.
        if (argc <= skip)
            return UsageError("--machine-of needs a compiler", "");
        return ReportMachineOf(argv + skip, argc - skip);
    }
    ConversionSettings settings = {};
    settings.title = "";
    settings.format = FormatCArray;
    settings.appendTerminator = true;
    // Two paths, or with --bundle as many as were given: gathered at the
    // front of argv itself, each where an argument already read stood.
    char** paths = argv + 1;
    bool bundle = false;
    // A first pass for --bundle, so that the two-path limit below also knows a --bundle given
    // after the paths. It stops at "--", so a path named --bundle after "--" does not count.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
        bundle = bundle || std::strcmp(argv[i], "--bundle") == 0;
    int pathCount = 0;
    bool allNames = false;
    const char* dependencyPath = nullptr;
    bool optionsEnded = false;
    bool literal = false;
    bool ifChanged = false;
    const char* machineName = nullptr;

    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        // A lone "-" is a path (standard input or output), not an option. After "--", every
        // argument is a path.
        bool isOption = !optionsEnded && argument[0] == '-' && argument[1] != '\0';
        if (!isOption) {
            // Without --bundle, a third non-option argument is refused at once.
            if (pathCount == 2 && !bundle)
                return UsageError("unexpected argument: ", argument);
            paths[pathCount++] = argv[i];
        } else if (std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
        } else if (std::strncmp(argument, "--object=", 9) == 0) {
            // Refused where it stands, whatever form a later option chooses.
            machineName = argument + 9;
            // An unknown machine is refused as soon as it is read. A valid one is kept in
            // machineName even if a later format option takes the place of FormatObject.
            if (!FindObjectMachine(machineName))
                return UsageError("unknown machine: ", machineName, MachineList);
            // A later --c, --asm or --object-header still replaces this format; the name is used
            // only if the format is FormatObject at the end.
            settings.format = FormatObject;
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
        } else if (std::strcmp(argument, "--hidden") == 0) {
            settings.hiddenSymbols = true;
        } else if (std::strcmp(argument, "--bundle") == 0) {
            bundle = true;
        } else if (std::strcmp(argument, "--all") == 0) {
            allNames = true;
        } else if (std::strncmp(argument, "--depfile=", 10) == 0 && argument[10] != '\0') {
            dependencyPath = argument + 10;
        } else if (std::strcmp(argument, "--if-changed") == 0) {
            ifChanged = true;
        } else if (std::strcmp(argument, "--no-terminator") == 0) {
            settings.appendTerminator = false;
        } else if (std::strcmp(argument, "--title") == 0 || std::strncmp(argument, "--title=", 8) == 0) {
            // "--title" is 7 characters long, so argument[7] is '\0' for the separate form and '='
            // for the joined one.
            bool joined = argument[7] == '=';
            // The separate form takes the next argument and advances i past it, so that argument
            // is not read again as a path.
            const char* title = joined ? argument + 8 : i + 1 < argc ? argv[++i] : nullptr;
            if (!title)
                return UsageError("--title needs a name", "");
            // A separate name that starts with "-" is an option whose name was
            // forgotten ("--title --asm"); one joined by "=" was meant as it is.
            if (!joined && title[0] == '-')
                return UsageError("--title needs a name, not an option: ", title);
            // The last --title given wins; an empty joined name ("--title=") is kept and later
            // means Output.
            settings.title = title;
        } else if (std::strcmp(argument, "--machine-of") == 0) {
            return UsageError("--machine-of comes first; what follows it is the compiler's command", "");
        } else if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            // Returns at once: arguments after --help are not checked, and nothing is converted.
            return Show(UsageLine, HelpText, true);
        } else if (std::strcmp(argument, "--version") == 0) {
            return Show("hexorin-cli " HEXORIN_VERSION_TEXT, "\n");
        } else if (std::strncmp(argument, "--length-variable=", 18) == 0) {
            // On success, FindLengthVariable stores the chosen type in settings.lengthVariable.
            if (!FindLengthVariable(argument + 18, &settings.lengthVariable))
                return UsageError("unknown type for --length-variable: ", argument + 18, LengthTypeList);
        } else if (const char* nearest = NearestOption(argument)) {
            char suggestion[64];
            std::snprintf(suggestion, sizeof suggestion, " (did you mean %s?)", nearest);
            return UsageError("unknown option: ", argument, suggestion);
        } else {
            return UsageError("unknown option: ", argument);
        }
    }
    // True for both the object file and its header, since both name the title as a linked symbol.
    const bool object = settings.format == FormatObject || settings.format == FormatObjectHeader;
    // --literal is checked against the final format, whatever order the options came in.
    if (literal && settings.format != FormatCArray)
        return UsageError("--literal belongs to the C header, not to ", DescriptionOf(settings.format).option);
    if (object && settings.staticData)
        return UsageError("--static has no meaning for ", DescriptionOf(settings.format).option,
                          ": a static symbol cannot be linked to");
    // machineName was already accepted when read, so the lookup finds it. Without a machine, the
    // host's machine is used, and when the build has none, --object is refused.
    if (settings.format == FormatObject) {
        const ObjectMachineDescription* machine = machineName ? FindObjectMachine(machineName) : nullptr;
        if (machine) {
            settings.objectMachine = machine->machine;
        } else if (!HostObjectMachine(&settings.objectMachine)) {
            return UsageError("--object needs a machine here", MachineList);
        }
    }
    // --all and --depfile are meaningful only to a bundle.
    if (!bundle && (allNames || dependencyPath))
        return UsageError(allNames ? "--all" : "--depfile", " belongs to --bundle");
    // RunBundle does its own format and title checks, so the single-file checks below do not apply
    // to it.
    if (bundle)
        return RunBundle(settings, literal, allNames, dependencyPath, ifChanged, paths, pathCount);
    // The object holds the title as a symbol that C code must be able to name.
    if (object && !IsIdentifier(settings.title))
        return UsageError("the title of an object file must be a C identifier: ", settings.title);
    // Reached after IsIdentifier, so the title here is a valid identifier; only the keyword check
    // remains.
    if (object && IsKeyword(settings.title))
        return UsageError("the title of an object file must not be a keyword of C or C++: ", settings.title);
    // Turned into FormatCLiteral only now, so the qualifier check below sees the literal format's
    // takesQualifiers.
    if (literal)
        settings.format = FormatCLiteral;
    if ((settings.constData || settings.staticData) && !DescriptionOf(settings.format).takesQualifiers)
        return UsageError("--const and --static belong to the C header, not to ", DescriptionOf(settings.format).option);
    if (settings.hiddenSymbols && settings.format != FormatObject)
        return UsageError("--hidden belongs to --object, not to ", DescriptionOf(settings.format).option);
    if (settings.lengthVariable != LengthNone && settings.format == FormatAssembler)
        return UsageError("--length-variable belongs to the C header and the object file, not to --asm", "");
    // A single conversion needs exactly SOURCE and TARGET; a third path was refused earlier.
    if (pathCount < 2)
        return UsageError(pathCount == 0 ? "missing SOURCE and TARGET" : "missing TARGET", "");

    settings.sourcePath = paths[0];
    settings.targetPath = paths[1];
    // "-" as the source reads standard input in binary mode, and messages name it "standard
    // input".
    if (std::strcmp(paths[0], "-") == 0) {
        UseBinaryMode(stdin);
        settings.sourceStream = stdin;
        settings.sourcePath = "standard input";
    }
    // "-" as the target writes standard output, which --if-changed cannot compare or replace.
    if (std::strcmp(paths[1], "-") == 0) {
        if (ifChanged)
            return UsageError("--if-changed needs a TARGET file, not standard output", "");
        UseBinaryMode(stdout);
        std::setvbuf(stdout, OutputStreamBuffer, _IOFBF, sizeof OutputStreamBuffer);
        settings.targetStream = stdout;
        settings.targetPath = "standard output";
    } else if (ifChanged) {
        // The conversion writes TARGET.hexorin-new; paths[1] keeps the real target for Settle.
        settings.targetPath = PathBeside(paths[1]);
        if (!settings.targetPath)
            return UsageError("TARGET's name is too long for --if-changed: ", paths[1]);
    }

    // The C header is written with the title as given, as the window writes
    // it; one that no compiler takes is said at once, not at the compile.
    const char* offending = settings.format == FormatAssembler ? nullptr : FirstNonIdentifierCharacter(settings.title);
    // Only a warning: the header is still written. Assembler titles are not checked, and an empty
    // title passes both checks.
    if (offending)
        WarnOfTitle(settings.title, offending);
    else if (settings.format != FormatAssembler && IsKeyword(settings.title))
        WarnOfKeyword(settings.title);

    // RunConversion reads through ReadBuffer and writes to settings.targetPath, or to
    // settings.targetStream for standard output.
    ConversionOutcome outcome = RunConversion(settings, ReadBuffer);
    // A failed conversion exits with 1; the new bytes are not settled.
    if (outcome.result != ResultCompleted) {
        ReportFailure(outcome, settings);
        return 1;
    }
    // Compares the file written beside the target with paths[1], and either moves it into place or
    // removes it.
    return Settle(ifChanged ? settings.targetPath : nullptr, paths[1]);
}
