#include "conversion.h"

#include <cerrno>
#include <cstdint>

#include "engine.h"
#include "files.h"

const FormatDescription Formats[FormatCount] = {
    {FormatAssembler, "--asm", "inc", "Include Files\0*.inc\0All Files\0*.*\0",
     "%T:\r\n", "%T_End:\r\n%T_Size EQU %N", false},
    {FormatCArray, "--c", "h", "Header Files\0*.h\0All Files\0*.*\0",
     "%Qunsigned char %T[] =\r\n{\r\n", "};\r\n#define %T_Size %N", true},
};

const FormatDescription& DescriptionOf(OutputFormat format)
{
    return Formats[format == FormatCArray ? 1 : 0];
}

namespace {

struct OutcomeText {
    const char* message;
    const char* caption;
};

// Indexed by ConversionResult.
const OutcomeText OutcomeTexts[] = {
    {"Data conversion is now completed!", "Conversion Complete"},
    {"Please select a source file", "File Error"},
    {"Please select a target file", "File Error"},
    {"Error Reading Source File", "File Error"},
    {"Source and target are the same file", "File Error"},
    {"Error Creating Target File", "File Error"},
    {"Error Writing Target File", "File Error"},
};

// Large stream buffers turn the engine's small reads and writes into few
// system calls. The run is single-threaded, so one pair serves every run.
const size_t StreamBufferSize = 64 * 1024;
char SourceStreamBuffer[StreamBufferSize];
char TargetStreamBuffer[StreamBufferSize];

bool IsEmpty(const char* text)
{
    return text == nullptr || text[0] == '\0';
}

void PutCount(FILE* target, int64_t count)
{
    char digits[24];
    char* out = digits + sizeof digits;
    *--out = '\0';
    uint64_t rest = static_cast<uint64_t>(count);
    do {
        *--out = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    std::fputs(out, target);
}

// Writes a template of the format's description; the title goes in as it
// is, never through a format string.
void PutTemplate(FILE* target, const char* text, const ConversionSettings& settings, const char* title,
                 int64_t count)
{
    for (; *text != '\0'; ++text) {
        if (text[0] != '%' || text[1] == '\0') {
            std::fputc(*text, target);
            continue;
        }
        switch (*++text) {
        case 'T':
            std::fputs(title, target);
            break;
        case 'N':
            PutCount(target, count);
            break;
        case 'Q':
            if (settings.staticData)
                std::fputs("static ", target);
            if (settings.constData)
                std::fputs("const ", target);
            break;
        default:
            std::fputc(*text, target);
            break;
        }
    }
}

// Writes the whole target text. Returns ResultCompleted, or the first read or
// write failure with its errno in *systemError.
ConversionResult WriteTarget(const ConversionSettings& settings, FILE* source, FILE* target,
                             unsigned char* readBuffer, int* systemError)
{
    const FormatDescription& format = DescriptionOf(settings.format);
    const char* title = IsEmpty(settings.title) ? "Output" : settings.title;
    errno = 0;
    PutTemplate(target, format.opening, settings, title, 0);
    int64_t total = 0;
    if (!std::ferror(target)) {
        total = format.format == FormatCArray
                    ? WriteCArrayData(readBuffer, source, target, settings.appendTerminator)
                    : WriteAssemblerData(readBuffer, source, target, settings.appendTerminator);
    }
    if (std::ferror(source)) {
        *systemError = errno;
        return ResultSourceUnreadable;
    }
    if (!std::ferror(target))
        PutTemplate(target, format.closing, settings, title, total);
    if (std::ferror(target) || std::fflush(target) != 0) {
        *systemError = errno;
        return ResultTargetNotWritten;
    }
    return ResultCompleted;
}

}  // namespace

const char PartialTargetKeptNote[] = "The incomplete target could not be removed safely and was left in place.";

ConversionOutcome OutcomeOf(ConversionResult result, int systemError)
{
    ConversionOutcome outcome = {result, OutcomeTexts[result].message, OutcomeTexts[result].caption, systemError,
                                 false};
    return outcome;
}

ConversionOutcome RunConversion(const ConversionSettings& settings, unsigned char* readBuffer)
{
    if (!settings.sourceStream && IsEmpty(settings.sourcePath))
        return OutcomeOf(ResultNoSource);
    if (!settings.targetStream && IsEmpty(settings.targetPath))
        return OutcomeOf(ResultNoTarget);
    // Opening one named pipe for reading and then for writing would wait for ever.
    if (!settings.sourceStream && !settings.targetStream && AreSamePipe(settings.sourcePath, settings.targetPath))
        return OutcomeOf(ResultSameFile);

    FILE* source = settings.sourceStream;
    if (!source) {
        source = OpenSource(settings.sourcePath);
        if (!source)
            return OutcomeOf(ResultSourceUnreadable, errno);
        // Opening a directory succeeds on POSIX systems; reading it does not.
        if (IsDirectory(source)) {
            std::fclose(source);
            return OutcomeOf(ResultSourceUnreadable, EISDIR);
        }
        std::setvbuf(source, SourceStreamBuffer, _IOFBF, StreamBufferSize);
    }

    FILE* target = settings.targetStream;
    ConversionResult refusal = ResultCompleted;
    int openError = 0;
    if (target) {
        if (IsSameFile(source, target))
            refusal = ResultSameFile;
    } else {
        TargetOpening opening = OpenTarget(settings.targetPath, source, &target);
        openError = errno;
        if (opening != TargetOpened)
            refusal = opening == TargetIsSource ? ResultSameFile : ResultTargetNotCreated;
        else
            std::setvbuf(target, TargetStreamBuffer, _IOFBF, StreamBufferSize);
    }
    if (refusal != ResultCompleted) {
        if (source != settings.sourceStream)
            std::fclose(source);
        return OutcomeOf(refusal, refusal == ResultSameFile ? 0 : openError);
    }

    int systemError = 0;
    ConversionResult result = WriteTarget(settings, source, target, readBuffer, &systemError);

    if (source != settings.sourceStream)
        std::fclose(source);
    bool kept = false;
    if (target != settings.targetStream) {
        if (std::fclose(target) != 0 && result == ResultCompleted) {
            result = ResultTargetNotWritten;
            systemError = errno;
        }
        // Leave no truncated file behind that a build could take for a good one.
        if (result != ResultCompleted)
            kept = !RemoveTarget();
        ReleaseTarget();
    }
    ConversionOutcome outcome = OutcomeOf(result, systemError);
    outcome.partialTargetKept = kept;
    return outcome;
}
