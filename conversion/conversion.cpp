// SPDX-License-Identifier: MIT
#include "conversion.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "engine.h"
#include "files.h"

// A data file is far longer than the shortest string literal that ISO C
// asks compilers to take (509 bytes in C89), which GNU compilers warn of
// under -pedantic: the literal header turns that warning off for itself
// only, where the compiler knows the pragmas (GCC 4.6 and later, Clang).
#define IF_GNU_PRAGMAS "#if defined(__GNUC__) && (__GNUC__ * 100 + __GNUC_MINOR__ >= 406 || defined(__clang__))\r\n"
#define HEADER_FILTER "Header Files\0*.h\0All Files\0*.*\0"
#ifdef _WIN32
#define OBJECT_EXTENSION "obj"
#else
#define OBJECT_EXTENSION "o"
#endif

const FormatDescription Formats[FormatCount] = {
    {FormatAssembler, "--asm", "inc", "Include Files\0*.inc\0All Files\0*.*\0",
     "%T:\r\n", "%T_End:\r\n%T_Size EQU %N", false, WriteAssemblerData, false},
    {FormatCArray, "--c", "h", HEADER_FILTER,
     "%Qunsigned char %T[] =\r\n{\r\n", "};\r\n%L#define %T_Size %N", true, WriteCArrayData, false},
    {FormatCLiteral, "--literal", "h", HEADER_FILTER,
     IF_GNU_PRAGMAS "#pragma GCC diagnostic push\r\n#pragma GCC diagnostic ignored \"-Woverlength-strings\"\r\n"
     "#endif\r\n%Qunsigned char %T[] =\r\n",
     ";\r\n" IF_GNU_PRAGMAS "#pragma GCC diagnostic pop\r\n#endif\r\n%L#define %T_Size %N\r\n", true, WriteCLiteralData,
     false},
    // const puts the object's data in read-only data; static is refused by
    // the command line (a static symbol cannot be linked to).
    {FormatObject, "--object", OBJECT_EXTENSION, "Object Files\0*." OBJECT_EXTENSION "\0All Files\0*.*\0", "", "",
     true, nullptr, true},
    // The object's header: the declarations, after the data has been counted.
    // %A is the array's bound, left out for an empty one (ISO C has no array of 0).
    {FormatObjectHeader, "--object-header", "h", HEADER_FILTER, "",
     "%I#ifdef __cplusplus\r\nextern \"C\" {\r\n#endif\r\n"
     "extern %Qunsigned char %T[%A];\r\nextern %Qunsigned char %T_End[];\r\n%D"
     "#ifdef __cplusplus\r\n}\r\n#endif\r\n#define %T_Size %N\r\n",
     true, CountData, false},
};

const FormatDescription& DescriptionOf(OutputFormat format)
{
    return Formats[format >= FormatCArray && format <= FormatObjectHeader ? format - 1 : 0];
}

namespace {
// Indexed by LengthVariable.
const char* const LengthTypes[LengthVariableCount] = {
    "", "int", "unsigned int", "long", "unsigned long", "long long", "unsigned long long", "size_t"};
}  // namespace

const char* TypeOf(LengthVariable variable)
{
    return LengthTypes[variable < LengthVariableCount ? variable : 0];
}

bool FindLengthVariable(const char* type, LengthVariable* variable)
{
    for (int i = 1; i < LengthVariableCount; ++i) {
        if (std::strcmp(type, LengthTypes[i]) == 0) {
            *variable = static_cast<LengthVariable>(i);
            return true;
        }
    }
    return false;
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
    {"Source File too large for the object format", "File Error"},
    {"Source File too large for the length variable's type", "File Error"},
    {"Source and target are the same file", "File Error"},
    {"Cannot tell whether source and target are the same file", "File Error"},
    {"The target file has other names (hard links); it was left as it was", "File Error"},
    {"Error Creating Target File", "File Error"},
    {"Error Writing Target File", "File Error"},
    {"The source changed size while it was read; what went to the target is incomplete", "File Error"},
    {"The conversion was cancelled.", "Conversion Cancelled"},
    {"Neither a file nor a folder", "File Error"},
    {"A folder that leads back into itself", "File Error"},
    {"Two sources give the same path", "File Error"},
    {"Not enough memory for the list of files", "File Error"},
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
// is, never through a format string. %I, %L and %D write nothing without
// a length variable: size_t's header, its definition, its declaration.
void PutTemplate(FILE* target, const char* text, const ConversionSettings& settings, const char* title,
                 int64_t count)
{
    const bool length = settings.lengthVariable != LengthNone;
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
        case 'A':
            if (count > 0)
                PutCount(target, count);
            break;
        case 'Q':
            if (settings.staticData)
                std::fputs("static ", target);
            if (settings.constData)
                std::fputs("const ", target);
            break;
        case 'I':
            if (settings.lengthVariable == LengthSizeT)
                std::fputs("#include <stddef.h>\r\n", target);
            break;
        case 'L':
        case 'D':
            if (!length)
                break;
            PutTemplate(target, *text == 'L' ? "%I%Q" : "extern %Q", settings, title, count);
            std::fputs(TypeOf(settings.lengthVariable), target);
            std::fputc(' ', target);
            std::fputs(title, target);
            std::fputs(*text == 'L' ? "_len = " : "_len;\r\n", target);
            if (*text == 'L') {
                PutCount(target, count);
                std::fputs(";\r\n", target);
            }
            break;
        default:
            std::fputc(*text, target);
            break;
        }
    }
}

// Hands the engine's chunks on to the front end's progress report, with
// the size of the source, and remembers a request to stop.
struct ProgressRelay {
    const ConversionSettings* settings;
    int64_t sourceSize;
    bool cancelled;
};

bool RelayProgress(void* context, int64_t bytesRead)
{
    ProgressRelay* relay = static_cast<ProgressRelay*>(context);
    const ConversionSettings& settings = *relay->settings;
    relay->cancelled = !settings.reportProgress(settings.progressContext, bytesRead, relay->sourceSize);
    return !relay->cancelled;
}

// The front of an object file: its headers and symbols, and zeros up to
// the data. The run writes it before the data, and again over the first
// one where the data's size was not known then (a pipe) or has changed.
unsigned char ObjectFrontBuffer[ObjectFrontCapacity];
const unsigned char Zeros[4096] = {};

// The size of the object's length variable on its machine; 0 for none.
int LengthSizeOf(const ConversionSettings& settings)
{
    const ObjectMachineDescription& machine = DescriptionOf(settings.objectMachine);
    switch (settings.lengthVariable) {
    case LengthNone:
        return 0;
    case LengthLong:
    case LengthUnsignedLong:
        return machine.longSize;
    case LengthLongLong:
    case LengthUnsignedLongLong:
        return 8;
    case LengthSizeT:
        return machine.pointerSize;
    default:
        return 4;
    }
}

bool PutObjectFront(const ConversionSettings& settings, const char* title, FILE* target, uint64_t dataSize,
                    bool largeData)
{
    int64_t dataOffset = 0;
    const ObjectContents contents = {title, settings.constData, largeData, settings.hiddenSymbols,
                                     LengthSizeOf(settings), false};
    int length = ObjectFront(settings.objectMachine, contents, dataSize, ObjectFrontBuffer, ObjectFrontCapacity,
                             &dataOffset);
    if (length == 0) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::fwrite(ObjectFrontBuffer, 1, static_cast<size_t>(length), target);
    for (int64_t rest = dataOffset - length; rest > 0; rest -= sizeof Zeros)
        std::fwrite(Zeros, 1, static_cast<size_t>(rest < static_cast<int64_t>(sizeof Zeros) ? rest : sizeof Zeros), target);
    return !std::ferror(target);
}

// The most data (the terminator counted) that the object's format can
// describe, with room for the front, the padding up to a 64 KiB offset and
// the trailer; and that its length variable can count. (A C header's
// variable is the compiler's to check: it knows the type's size.)
uint64_t FormatLimit(const ConversionSettings& settings)
{
    return DescriptionOf(settings.objectMachine).largestFile - LargeDataAlignment - ObjectFrontCapacity -
           ObjectTrailerCapacity;
}

uint64_t LengthLimit(const ConversionSettings& settings)
{
    const int lengthSize = LengthSizeOf(settings);
    const bool isSigned = settings.lengthVariable == LengthInt || settings.lengthVariable == LengthLong ||
                          settings.lengthVariable == LengthLongLong;
    return lengthSize == 0 ? UINT64_MAX : UINT64_MAX >> (64 - 8 * lengthSize + (isSigned ? 1 : 0));
}

// Whether an object of dataSize bytes of data can be written: ResultCompleted, or why not.
ConversionResult ObjectRefusal(const ConversionSettings& settings, uint64_t dataSize)
{
    if (dataSize > FormatLimit(settings))
        return ResultSourceTooLarge;
    if (dataSize > LengthLimit(settings))
        return ResultLengthTooLarge;
    return ResultCompleted;
}

// Writes the object file: its front, the source's bytes copied as they
// are, the terminator. A source whose size is not known first (a pipe) or
// that changed meanwhile has its front written again with the true size;
// a target that cannot be written at its start (a pipe) then fails.
ConversionResult WriteObject(const ConversionSettings& settings, const char* title, FILE* source, FILE* target,
                             int* systemError)
{
    const int64_t sourceSize = SizeOf(source);
    const int64_t terminator = settings.appendTerminator ? 1 : 0;
    const bool sizeKnown = sourceSize >= 0;
    // An object starts at the start of its file, and its front can be
    // written again only in a file: nothing is written where either fails
    // (a file appended to, or a pipe fed from a pipe).
    const TargetPlace place = PlaceOf(target);
    if (place == InsideAFile || (!sizeKnown && place == OnAStream)) {
        *systemError = ESPIPE;
        return ResultTargetNotWritten;
    }
    const bool largeData = sourceSize >= LargeObjectData;
    const uint64_t statedSize = sizeKnown ? static_cast<uint64_t>(sourceSize + terminator) : 0;
    if (!PutObjectFront(settings, title, target, statedSize, largeData)) {
        *systemError = errno;
        return ResultTargetNotWritten;
    }
    ProgressRelay relay = {&settings, sourceSize, false};
    ChunkObserver observer = {RelayProgress, &relay};
    // The copy stops as soon as it passes the limit, not at the source's end
    // (a pipe, a growing file: it may never come).
    const uint64_t formatLimit = FormatLimit(settings), lengthLimit = LengthLimit(settings);
    const uint64_t limit = (formatLimit < lengthLimit ? formatLimit : lengthLimit) - static_cast<uint64_t>(terminator);
    int64_t copied = 0;
    CopyEnd end = CopyData(source, target, limit > INT64_MAX ? INT64_MAX : static_cast<int64_t>(limit), &copied,
                           settings.reportProgress ? &observer : nullptr);
    if (end == CopyStopped)
        return ResultCancelled;
    if (end == CopyTooLarge) {
        const ConversionResult refusal = ObjectRefusal(settings, static_cast<uint64_t>(copied + terminator));
        return refusal != ResultCompleted ? refusal : ResultSourceTooLarge;
    }
    if (end != CopyCompleted) {
        *systemError = errno;
        return end == CopyReadFailed ? ResultSourceUnreadable : ResultTargetNotWritten;
    }
    const uint64_t dataSize = static_cast<uint64_t>(copied + terminator);
    const ConversionResult refusal = ObjectRefusal(settings, dataSize);
    if (refusal != ResultCompleted)
        return refusal;
    if (terminator)
        std::fputc(0, target);
    unsigned char trailer[ObjectTrailerCapacity];
    const int trailerLength = ObjectTrailer(settings.objectMachine, dataSize, LengthSizeOf(settings), trailer);
    std::fwrite(trailer, 1, static_cast<size_t>(trailerLength), target);
    if (dataSize != statedSize) {
        // A pipe cannot take the front again: what went into it is wrong.
        if (place == OnAStream)
            return ResultSourceChangedSize;
        if (std::fflush(target) != 0 || std::fseek(target, 0, SEEK_SET) != 0 ||
            !PutObjectFront(settings, title, target, dataSize, largeData) || std::fseek(target, 0, SEEK_END) != 0) {
            *systemError = errno;
            return ResultTargetNotWritten;
        }
    }
    if (std::ferror(target) || std::fflush(target) != 0) {
        *systemError = errno;
        return ResultTargetNotWritten;
    }
    return ResultCompleted;
}

// Writes the whole target text. Returns ResultCompleted, ResultCancelled, or
// the first read or write failure with its errno in *systemError.
ConversionResult WriteTarget(const ConversionSettings& settings, FILE* source, FILE* target,
                             unsigned char* readBuffer, int* systemError)
{
    const FormatDescription& format = DescriptionOf(settings.format);
    const char* title = IsEmpty(settings.title) ? "Output" : settings.title;
    if (format.isObject)
        return WriteObject(settings, title, source, target, systemError);
    ProgressRelay relay = {&settings, settings.reportProgress ? SizeOf(source) : -1, false};
    ChunkObserver observer = {RelayProgress, &relay};
    errno = 0;
    PutTemplate(target, format.opening, settings, title, 0);
    int64_t total = 0;
    if (!std::ferror(target))
        total = format.writeData(readBuffer, source, target, settings.appendTerminator,
                                 settings.reportProgress ? &observer : nullptr);
    if (relay.cancelled)
        return ResultCancelled;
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

Target* volatile RunningTarget;

bool CloseTarget(Target* target, ConversionResult* result, int* systemError)
{
    // Leave no truncated file behind that a build could take for a good
    // one; removed while the held handle still holds the file, so that no
    // other file can have taken its identity.
    bool kept = false;
    if (*result != ResultCompleted)
        kept = RemoveHeldFile(target) == TargetLeftInPlace;
    if (std::fclose(target->stream) != 0 && *result == ResultCompleted) {
        *result = ResultTargetNotWritten;
        *systemError = errno;
        kept = RemoveHeldFile(target) == TargetLeftInPlace;
    }
    RunningTarget = nullptr;
    ReleaseTarget(target);
    return kept;
}

ConversionOutcome OutcomeOf(ConversionResult result, int systemError)
{
    ConversionOutcome outcome = {result, OutcomeTexts[result].message, OutcomeTexts[result].caption, systemError,
                                 false};
    return outcome;
}

TargetRemoval RemoveRunningTarget()
{
    Target* target = RunningTarget;
    return target ? RemoveHeldFile(target) : NothingToRemove;
}

ConversionOutcome RunConversion(const ConversionSettings& settings, unsigned char* readBuffer)
{
    if (!settings.sourceStream && IsEmpty(settings.sourcePath))
        return OutcomeOf(ResultNoSource);
    if (!settings.targetStream && IsEmpty(settings.targetPath))
        return OutcomeOf(ResultNoTarget);
    // Opening one named pipe for reading and then for writing would wait for ever.
    if (!settings.sourceStream && !settings.targetStream && AreSameNamedPipe(settings.sourcePath, settings.targetPath))
        return OutcomeOf(ResultSameFile);

    FILE* source = settings.sourceStream;
    if (!source) {
        source = OpenSource(settings.sourcePath);
        if (!source)
            return OutcomeOf(ResultSourceUnreadable, errno);
        std::setvbuf(source, SourceStreamBuffer, _IOFBF, StreamBufferSize);
    }

    // A source too large for its object format is refused before the
    // target is touched.
    if (DescriptionOf(settings.format).isObject) {
        int64_t size = SizeOf(source);
        ConversionResult refusal =
            size >= 0 ? ObjectRefusal(settings, static_cast<uint64_t>(size) + (settings.appendTerminator ? 1 : 0))
                      : ResultCompleted;
        if (refusal != ResultCompleted) {
            if (source != settings.sourceStream)
                std::fclose(source);
            return OutcomeOf(refusal);
        }
    }

    // A target given as a stream is the caller's: it is compared, never
    // removed. One opened here is held until the run is over.
    Target target = {};
    target.stream = settings.targetStream;
    ConversionResult refusal = ResultCompleted;
    int openError = 0;
    if (settings.targetStream) {
        FileSameness sameness = CompareFiles(source, settings.targetStream);
        if (sameness != DifferentFiles)
            refusal = sameness == SameFile ? ResultSameFile : ResultSamenessUnknown;
    } else {
        RunningTarget = &target;
        TargetOpening opening = OpenTarget(settings.targetPath, source, &target);
        openError = errno;
        if (opening == TargetOpened)
            std::setvbuf(target.stream, TargetStreamBuffer, _IOFBF, StreamBufferSize);
        else
            RunningTarget = nullptr;
        refusal = opening == TargetOpened           ? ResultCompleted
                  : opening == TargetIsSource        ? ResultSameFile
                  : opening == TargetIdentityUnknown ? ResultSamenessUnknown
                  : opening == TargetHasOtherNames   ? ResultTargetHasOtherNames
                                                     : ResultTargetNotCreated;
    }
    if (refusal != ResultCompleted) {
        if (source != settings.sourceStream)
            std::fclose(source);
        return OutcomeOf(refusal, refusal == ResultTargetNotCreated ? openError : 0);
    }

    int systemError = 0;
    ConversionResult result = WriteTarget(settings, source, target.stream, readBuffer, &systemError);

    if (source != settings.sourceStream)
        std::fclose(source);
    const bool kept = !settings.targetStream && CloseTarget(&target, &result, &systemError);
    ConversionOutcome outcome = OutcomeOf(result, systemError);
    outcome.partialTargetKept = kept;
    return outcome;
}
