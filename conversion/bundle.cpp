// SPDX-License-Identifier: MIT
#include "bundle.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine.h"
#include "files.h"
#include "object_file.h"

namespace {

// ---- The list of files -------------------------------------------------

struct BundleFile {
    size_t name;        // its path in the bundle, in Names
    int source;         // the source it came from
    bool given;         // the source itself, not a file found in a folder
    int64_t size;
    uint64_t volume, index;  // its identity
    uint64_t pathAt, dataAt; // where its path and its bytes start in the data
};

// Growable arrays: the files, their paths (zero-ended, one after another),
// the folders read (the same), and the names of the folder being read.
BundleFile* Files;
size_t FileCount, FileCapacity;
char* Names;
size_t NamesLength, NamesCapacity;
char* Folders;
size_t FoldersLength, FoldersCapacity;

bool Reserve(void** buffer, size_t* capacity, size_t needed, size_t unit)
{
    if (needed <= *capacity)
        return true;
    size_t grown = *capacity < 1024 ? 1024 : *capacity * 2;
    while (grown < needed)
        grown *= 2;
    void* larger = std::realloc(*buffer, grown * unit);
    if (!larger)
        return false;
    *buffer = larger;
    *capacity = grown;
    return true;
}

// Appends a zero-ended text to a text array; its offset, or SIZE_MAX where
// memory ran out.
size_t AddText(char** text, size_t* length, size_t* capacity, const char* added)
{
    const size_t size = std::strlen(added) + 1;
    if (!Reserve(reinterpret_cast<void**>(text), capacity, *length + size, 1))
        return SIZE_MAX;
    std::memcpy(*text + *length, added, size);
    *length += size;
    return *length - size;
}

void FreeLists()
{
    std::free(Files);
    std::free(Names);
    std::free(Folders);
    Files = nullptr;
    Names = Folders = nullptr;
    FileCount = FileCapacity = NamesLength = NamesCapacity = FoldersLength = FoldersCapacity = 0;
}

// The paths a failure names.
const size_t PathCapacity = 8192;
char FailurePaths[2][PathCapacity];

BundleOutcome Failure(ConversionResult result, int systemError, const char* first = nullptr,
                      const char* second = nullptr)
{
    BundleOutcome outcome = {OutcomeOf(result, systemError), {nullptr, nullptr}};
    const char* paths[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        if (!paths[i])
            continue;
        std::snprintf(FailurePaths[i], PathCapacity, "%s", paths[i]);
        outcome.paths[i] = FailurePaths[i];
    }
    return outcome;
}

const BundleOutcome Completed = {{ResultCompleted, "", "", 0, false}, {nullptr, nullptr}};

bool IsSeparator(char c)
{
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// The length of a folder's path without its trailing separators ("/"
// itself keeps its one), and whether a name after it needs a separator.
size_t FolderLength(const char* path, bool* separate)
{
    size_t length = std::strlen(path);
    while (length > 1 && IsSeparator(path[length - 1]))
        --length;
    *separate = !IsSeparator(path[length - 1]);
    return length;
}

// The path a file is opened by: its source as given, or its folder's path
// and its name in the bundle.
void FullPath(const BundleSettings& settings, const BundleFile& file, char* path)
{
    const char* source = settings.sources[file.source];
    if (file.given) {
        std::snprintf(path, PathCapacity, "%s", source);
        return;
    }
    bool separate;
    const size_t length = FolderLength(source, &separate);
    std::snprintf(path, PathCapacity, "%.*s%s%s", static_cast<int>(length), source, separate ? "/" : "",
                  Names + file.name);
}

// A folder's entry in the chain of folders being read, to find a link that
// leads back into one of them.
struct Ancestor {
    uint64_t volume, index;
    const Ancestor* parent;
};

struct Listing {
    const BundleSettings* settings;
    int source;
    char path[PathCapacity];  // the folder being read, then each entry in it
    size_t nameStart;         // where the path in the bundle starts in path
    // The names of the folder being read, collected before any is looked at
    // so that only one folder is open at a time, however deep the tree.
    char* names;
    size_t namesLength, namesCapacity;
    bool outOfMemory;
};

bool TakeName(void* context, const char* name)
{
    Listing* listing = static_cast<Listing*>(context);
    if (!listing->settings->allNames && name[0] == '.')
        return true;
    if (AddText(&listing->names, &listing->namesLength, &listing->namesCapacity, name) == SIZE_MAX) {
        listing->outOfMemory = true;
        return false;
    }
    return true;
}

BundleOutcome AddFile(const Listing& listing, const char* name, bool given, const PathFacts& facts)
{
    const size_t at = AddText(&Names, &NamesLength, &NamesCapacity, name);
    if (at == SIZE_MAX || !Reserve(reinterpret_cast<void**>(&Files), &FileCapacity, FileCount + 1, sizeof *Files))
        return Failure(ResultOutOfMemory, 0);
    Files[FileCount++] = BundleFile{at, listing.source, given, facts.size, facts.volume, facts.index, 0, 0};
    return Completed;
}

// Adds every file below the folder at listing->path (length bytes long).
BundleOutcome ListTree(Listing* listing, size_t length, const Ancestor* ancestors)
{
    if (AddText(&Folders, &FoldersLength, &FoldersCapacity, listing->path) == SIZE_MAX)
        return Failure(ResultOutOfMemory, 0);
    const size_t namesStart = listing->namesLength;
    if (!ListFolder(listing->path, TakeName, listing))
        return Failure(ResultSourceUnreadable, errno, listing->path);
    if (listing->outOfMemory)
        return Failure(ResultOutOfMemory, 0);
    const size_t namesEnd = listing->namesLength;
    BundleOutcome outcome = Completed;
    const bool separate = !IsSeparator(listing->path[length - 1]);
    for (size_t at = namesStart; at < namesEnd && outcome.outcome.result == ResultCompleted;) {
        const char* name = listing->names + at;
        const size_t nameLength = std::strlen(name);
        at += nameLength + 1;
        const size_t childLength = length + (separate ? 1 : 0) + nameLength;
        if (childLength >= PathCapacity) {
            listing->path[length] = '\0';
            return Failure(ResultSourceUnreadable, ENAMETOOLONG, listing->path);
        }
        if (separate)
            listing->path[length] = '/';
        std::memcpy(listing->path + childLength - nameLength, name, nameLength + 1);
        PathFacts facts;
        if (!FactsOfPath(listing->path, &facts))
            return Failure(ResultSourceUnreadable, errno, listing->path);
        if (facts.kind == PathIsFile) {
            outcome = AddFile(*listing, listing->path + listing->nameStart, false, facts);
        } else if (facts.kind == PathIsFolder) {
            for (const Ancestor* folder = ancestors; folder; folder = folder->parent) {
                if (folder->volume == facts.volume && folder->index == facts.index)
                    return Failure(ResultFolderLoop, 0, listing->path);
            }
            const Ancestor self = {facts.volume, facts.index, ancestors};
            outcome = ListTree(listing, childLength, &self);
        } else {
            return Failure(ResultNotFileOrFolder, 0, listing->path);
        }
        listing->path[length] = '\0';
    }
    listing->namesLength = namesStart;  // this folder's names are done with
    return outcome;
}

BundleOutcome ListSource(const BundleSettings& settings, int source, Listing* listing)
{
    const char* path = settings.sources[source];
    PathFacts facts;
    if (!FactsOfPath(path, &facts))
        return Failure(ResultSourceUnreadable, errno, path);
    listing->source = source;
    if (facts.kind == PathIsFile) {
        // A file given by itself is named by its own name, whatever it starts with.
        const char* name = path + std::strlen(path);
        while (name > path && !IsSeparator(name[-1]))
            --name;
        return AddFile(*listing, name, true, facts);
    }
    if (facts.kind != PathIsFolder)
        return Failure(ResultNotFileOrFolder, 0, path);
    bool separate;
    const size_t length = FolderLength(path, &separate);
    if (length >= PathCapacity)
        return Failure(ResultSourceUnreadable, ENAMETOOLONG, path);
    std::memcpy(listing->path, path, length);
    listing->path[length] = '\0';
    listing->nameStart = length + (separate ? 1 : 0);
    const Ancestor root = {facts.volume, facts.index, nullptr};
    return ListTree(listing, length, &root);
}

int CompareFiles(const void* a, const void* b)
{
    return std::strcmp(Names + static_cast<const BundleFile*>(a)->name, Names + static_cast<const BundleFile*>(b)->name);
}

// ---- Writing -----------------------------------------------------------

const uint64_t IndexStart = 8, EntrySize = 24;
const uint64_t FileAlignment = 16;

uint64_t AlignUp(uint64_t offset, uint64_t alignment)
{
    return (offset + alignment - 1) / alignment * alignment;
}

// Where each path and each file's bytes go; the data's size, or 0 where it
// would pass limit.
uint64_t LayOut(const BundleSettings& settings, uint64_t limit, bool* largeData)
{
    const bool object = settings.format == FormatObject;
    const uint64_t terminator = settings.appendTerminator ? 1 : 0;
    uint64_t at = IndexStart + EntrySize * FileCount;
    for (size_t i = 0; i < FileCount; ++i) {
        Files[i].pathAt = at;
        at += std::strlen(Names + Files[i].name) + 1;
    }
    *largeData = false;
    for (size_t i = 0; i < FileCount; ++i) {
        BundleFile& file = Files[i];
        // Large files start where the kernel can clone them into the object.
        const bool large = object && file.size >= LargeObjectData;
        *largeData = *largeData || large;
        at = AlignUp(at, large ? LargeDataAlignment : FileAlignment);
        file.dataAt = at;
        const uint64_t size = static_cast<uint64_t>(file.size) + terminator;
        if (size > limit || at > limit - size)
            return 0;
        at += size;
    }
    return AlignUp(at, FileAlignment);
}

// The bytes of the data, in the target's form: as they are, or as the C
// array's or the string literals' lines, a chunk at a time.
enum SinkKind { RawBytes, CArrayText, LiteralText };
struct Sink {
    FILE* target;
    SinkKind kind;
    bool firstElement;
    unsigned char chunk[ChunkSize];
    int count;
    uint64_t written;
};

void Flush(Sink* sink)
{
    if (sink->count == 0)
        return;
    if (sink->kind == CArrayText)
        WriteCArrayChunk(sink->chunk, sink->count, sink->target, &sink->firstElement);
    else
        WriteCLiteralChunk(sink->chunk, sink->count, sink->target);
    sink->count = 0;
}

const unsigned char Zeros[4096] = {};

void Put(Sink* sink, const unsigned char* bytes, size_t size)
{
    if (sink->kind == RawBytes) {
        // As they are: straight into the target's stream buffer.
        sink->written += size;
        if (bytes) {
            std::fwrite(bytes, 1, size, sink->target);
            return;
        }
        for (; size > sizeof Zeros; size -= sizeof Zeros)
            std::fwrite(Zeros, 1, sizeof Zeros, sink->target);
        std::fwrite(Zeros, 1, size, sink->target);
        return;
    }
    while (size > 0) {
        size_t step = static_cast<size_t>(ChunkSize - sink->count);
        step = step < size ? step : size;
        if (bytes)
            std::memcpy(sink->chunk + sink->count, bytes, step);
        else
            std::memset(sink->chunk + sink->count, 0, step);
        sink->count += static_cast<int>(step);
        sink->written += step;
        if (bytes)
            bytes += step;
        size -= step;
        if (sink->count == ChunkSize)
            Flush(sink);
    }
}

void PutZerosTo(Sink* sink, uint64_t offset)
{
    while (sink->written < offset) {
        const uint64_t rest = offset - sink->written;
        Put(sink, nullptr, rest < ChunkSize ? static_cast<size_t>(rest) : ChunkSize);
    }
}

void PutNumber(Sink* sink, uint64_t number)
{
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(number >> (8 * i));
    Put(sink, bytes, 8);
}

// The header that every form starts with: the count, the functions and the
// declaration of the data; in the templates %T is the title, %N the count,
// %Q "const " where the data is read-only.
const char HeaderText[] =
    "#ifndef %T_BUNDLE_H\r\n"
    "#define %T_BUNDLE_H\r\n"
    "#include <stddef.h>\r\n"
    "#define %T_Count %N\r\n"
    "#ifndef HEXORIN_BUNDLE_FUNCTION\r\n"
    "#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L)\r\n"
    "#define HEXORIN_BUNDLE_FUNCTION static inline\r\n"
    "#elif defined(__GNUC__)\r\n"
    "#define HEXORIN_BUNDLE_FUNCTION static __inline__\r\n"
    "#elif defined(_MSC_VER)\r\n"
    "#define HEXORIN_BUNDLE_FUNCTION static __inline\r\n"
    "#else\r\n"
    "#define HEXORIN_BUNDLE_FUNCTION static\r\n"
    "#endif\r\n"
    "#endif\r\n"
    "#ifdef __cplusplus\r\n"
    "extern \"C\" {\r\n"
    "#endif\r\n"
    "extern %Qunsigned char %T_Data[];\r\n"
    "/* The index's numbers: eight bytes, the least significant first. */\r\n"
    "HEXORIN_BUNDLE_FUNCTION size_t %T_Number(const unsigned char *at)\r\n"
    "{\r\n"
    "    size_t number = 0;\r\n"
    "    int i;\r\n"
    "    for (i = 7; i >= 0; --i)\r\n"
    "        number = number << 8 | at[i];\r\n"
    "    return number;\r\n"
    "}\r\n"
    "HEXORIN_BUNDLE_FUNCTION const unsigned char *%T_At(size_t index, size_t *size)\r\n"
    "{\r\n"
    "    const unsigned char *entry;\r\n"
    "    if (index >= %T_Number(%T_Data))\r\n"
    "        return 0;\r\n"
    "    entry = %T_Data + 8 + 24 * index;\r\n"
    "    if (size)\r\n"
    "        *size = %T_Number(entry + 16);\r\n"
    "    return %T_Data + %T_Number(entry + 8);\r\n"
    "}\r\n"
    "HEXORIN_BUNDLE_FUNCTION const char *%T_Path(size_t index)\r\n"
    "{\r\n"
    "    if (index >= %T_Number(%T_Data))\r\n"
    "        return 0;\r\n"
    "    return (const char *)(%T_Data + %T_Number(%T_Data + 8 + 24 * index));\r\n"
    "}\r\n"
    "/* Paths are sorted by their bytes: a binary search. */\r\n"
    "HEXORIN_BUNDLE_FUNCTION const unsigned char *%T_Find(const char *path, size_t *size)\r\n"
    "{\r\n"
    "    size_t low = 0, high = %T_Number(%T_Data);\r\n"
    "    while (path && low < high) {\r\n"
    "        size_t middle = low + (high - low) / 2;\r\n"
    "        const unsigned char *wanted = (const unsigned char *)path;\r\n"
    "        const unsigned char *found = (const unsigned char *)%T_Path(middle);\r\n"
    "        while (*wanted != 0 && *wanted == *found) {\r\n"
    "            ++wanted;\r\n"
    "            ++found;\r\n"
    "        }\r\n"
    "        if (*wanted == *found)\r\n"
    "            return %T_At(middle, size);\r\n"
    "        if (*wanted < *found)\r\n"
    "            high = middle;\r\n"
    "        else\r\n"
    "            low = middle + 1;\r\n"
    "    }\r\n"
    "    return 0;\r\n"
    "}\r\n"
    "#ifdef __cplusplus\r\n"
    "}\r\n"
    "#endif\r\n"
    "#endif\r\n";

// The C forms' data, in the one source that defines NAME_IMPLEMENTATION.
const char DataOpening[] =
    "#if defined(%T_IMPLEMENTATION) && !defined(%T_IMPLEMENTED)\r\n"
    "#define %T_IMPLEMENTED\r\n"
    "#ifndef HEXORIN_BUNDLE_ALIGNED\r\n"
    "#if defined(__cplusplus) && __cplusplus >= 201103L\r\n"
    "#define HEXORIN_BUNDLE_ALIGNED alignas(16)\r\n"
    "#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L\r\n"
    "#define HEXORIN_BUNDLE_ALIGNED _Alignas(16)\r\n"
    "#elif defined(__GNUC__)\r\n"
    "#define HEXORIN_BUNDLE_ALIGNED __attribute__((aligned(16)))\r\n"
    "#elif defined(_MSC_VER)\r\n"
    "#define HEXORIN_BUNDLE_ALIGNED __declspec(align(16))\r\n"
    "#else\r\n"
    "#define HEXORIN_BUNDLE_ALIGNED\r\n"
    "#endif\r\n"
    "#endif\r\n"
    "#ifdef __cplusplus\r\n"
    "extern \"C\" {\r\n"
    "#endif\r\n";
#define IF_GNU_PRAGMAS "#if defined(__GNUC__) && (__GNUC__ * 100 + __GNUC_MINOR__ >= 406 || defined(__clang__))\r\n"
const char ArrayOpening[] = "HEXORIN_BUNDLE_ALIGNED %Qunsigned char %T_Data[] =\r\n{\r\n";
const char ArrayClosing[] = "};\r\n";
const char LiteralOpening[] =
    IF_GNU_PRAGMAS "#pragma GCC diagnostic push\r\n#pragma GCC diagnostic ignored \"-Woverlength-strings\"\r\n"
    "#endif\r\nHEXORIN_BUNDLE_ALIGNED %Qunsigned char %T_Data[] =\r\n";
const char LiteralClosing[] = ";\r\n" IF_GNU_PRAGMAS "#pragma GCC diagnostic pop\r\n#endif\r\n";
const char DataClosing[] = "#ifdef __cplusplus\r\n}\r\n#endif\r\n#endif\r\n";

void PutDecimal(FILE* target, uint64_t number)
{
    char digits[24];
    char* out = digits + sizeof digits;
    *--out = '\0';
    do {
        *--out = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    std::fputs(out, target);
}

void PutTemplate(FILE* target, const char* text, const BundleSettings& settings, uint64_t count)
{
    for (; *text != '\0'; ++text) {
        if (text[0] != '%' || text[1] == '\0') {
            std::fputc(*text, target);
            continue;
        }
        ++text;
        if (*text == 'T')
            std::fputs(settings.title, target);
        else if (*text == 'N')
            PutDecimal(target, count);
        else if (*text == 'Q' && settings.constData)
            std::fputs("const ", target);
    }
}

char SourceBuffer[64 * 1024];
char TargetBuffer[256 * 1024];
unsigned char RawBuffer[64 * 1024];

// The bytes of one file into the sink, or, for an object, copied as they
// are (inside the kernel where it can).
ConversionResult PutFile(const BundleSettings& settings, const BundleFile& file, Sink* sink,
                         unsigned char* readBuffer, int* systemError, char* path)
{
    FullPath(settings, file, path);
    int64_t size = -1;
    FILE* source = OpenSource(path, &size);
    if (!source) {
        *systemError = errno;
        return ResultSourceUnreadable;
    }
    ConversionResult result = ResultCompleted;
    int64_t copied = 0;
    // Large files are copied inside the kernel (or cloned); the others go
    // through the buffers, which costs fewer calls than a copy of their own.
    if (sink->kind == RawBytes && file.size >= LargeObjectData) {
        Flush(sink);
        const CopyEnd end = CopyData(source, sink->target, file.size, &copied, nullptr);
        *systemError = errno;
        result = end == CopyReadFailed ? ResultSourceUnreadable : end == CopyWriteFailed ? ResultTargetNotWritten
                                                                                         : ResultCompleted;
        sink->written += static_cast<uint64_t>(copied);
    } else {
        // A file that has grown or shrunk since it was listed is not read:
        // the index holds its old size. Asked of the open file, which then
        // takes a single read where it is small, as many files are.
        std::setvbuf(source, SourceBuffer, _IOFBF, sizeof SourceBuffer);
        // Text is written a chunk at a time; bytes as they are, in larger pieces.
        unsigned char* buffer = sink->kind == RawBytes ? RawBuffer : readBuffer;
        const int64_t piece = sink->kind == RawBytes ? static_cast<int64_t>(sizeof RawBuffer) : ChunkSize;
        size_t read = 1;
        const bool sizeKept = size == file.size;
        while (sizeKept && copied < file.size && read > 0) {
            const int64_t rest = file.size - copied;
            read = std::fread(buffer, 1, static_cast<size_t>(rest < piece ? rest : piece), source);
            Put(sink, buffer, read);
            copied += static_cast<int64_t>(read);
        }
        // A file that says it is empty may hold bytes all the same (those of
        // /proc): one byte more tells.
        if (sizeKept && file.size == 0 && std::fread(buffer, 1, 1, source) == 1)
            copied = 1;
        if (std::ferror(source)) {
            *systemError = errno;
            result = ResultSourceUnreadable;
        }
    }
    std::fclose(source);
    if (result == ResultCompleted && copied != file.size) {
        *systemError = 0;
        result = ResultSourceChangedSize;
    }
    if (result == ResultCompleted && settings.appendTerminator)
        Put(sink, reinterpret_cast<const unsigned char*>(""), 1);
    return result;
}

unsigned char ObjectFrontBuffer[ObjectFrontCapacity];

// Writes the whole target; where a file fails, its path is in failedPath.
ConversionResult WriteBundle(const BundleSettings& settings, FILE* target, uint64_t dataSize, bool largeData,
                             unsigned char* readBuffer, int* systemError, char* failedPath)
{
    const size_t included = FileCount;
    if (settings.format == FormatObject) {
        if (PlaceOf(target) == InsideAFile) {
            *systemError = ESPIPE;
            return ResultTargetNotWritten;
        }
        char symbol[1100];
        std::snprintf(symbol, sizeof symbol, "%s_Data", settings.title);
        const ObjectContents contents = {symbol, settings.constData, largeData, settings.hiddenSymbols, 0, true};
        int64_t dataOffset = 0;
        const int length = ObjectFront(settings.objectMachine, contents, dataSize, ObjectFrontBuffer,
                                       ObjectFrontCapacity, &dataOffset);
        if (length == 0) {
            *systemError = ENAMETOOLONG;
            return ResultTargetNotWritten;
        }
        std::fwrite(ObjectFrontBuffer, 1, static_cast<size_t>(length), target);
        Sink padding = {target, RawBytes, true, {}, 0, static_cast<uint64_t>(length)};
        PutZerosTo(&padding, static_cast<uint64_t>(dataOffset));
        Flush(&padding);
    } else {
        PutTemplate(target, HeaderText, settings, included);
        if (settings.format == FormatObjectHeader) {
            if (std::ferror(target) || std::fflush(target) != 0) {
                *systemError = errno;
                return ResultTargetNotWritten;
            }
            return ResultCompleted;
        }
        PutTemplate(target, DataOpening, settings, included);
        PutTemplate(target, settings.format == FormatCLiteral ? LiteralOpening : ArrayOpening, settings, included);
    }
    const SinkKind kind = settings.format == FormatObject ? RawBytes
                          : settings.format == FormatCLiteral ? LiteralText : CArrayText;
    Sink sink = {target, kind, true, {}, 0, 0};
    PutNumber(&sink, included);
    for (size_t i = 0; i < FileCount; ++i) {
        PutNumber(&sink, Files[i].pathAt);
        PutNumber(&sink, Files[i].dataAt);
        PutNumber(&sink, static_cast<uint64_t>(Files[i].size));
    }
    for (size_t i = 0; i < FileCount; ++i)
        Put(&sink, reinterpret_cast<const unsigned char*>(Names + Files[i].name), std::strlen(Names + Files[i].name) + 1);
    for (size_t i = 0; i < FileCount && !std::ferror(target); ++i) {
        PutZerosTo(&sink, Files[i].dataAt);
        const ConversionResult result = PutFile(settings, Files[i], &sink, readBuffer, systemError, failedPath);
        if (result != ResultCompleted)
            return result;
    }
    PutZerosTo(&sink, dataSize);
    Flush(&sink);
    if (settings.format == FormatObject) {
        unsigned char trailer[ObjectTrailerCapacity];
        const int trailerLength = ObjectTrailer(settings.objectMachine, dataSize, 0, trailer);
        std::fwrite(trailer, 1, static_cast<size_t>(trailerLength), target);
    } else {
        PutTemplate(target, settings.format == FormatCLiteral ? LiteralClosing : ArrayClosing, settings, included);
        PutTemplate(target, DataClosing, settings, included);
    }
    if (std::ferror(target) || std::fflush(target) != 0) {
        *systemError = errno;
        return ResultTargetNotWritten;
    }
    return ResultCompleted;
}

// A make rule: the target depends on every file and folder read (a folder
// changes when a file is added to it or removed), and each of them has an
// empty rule of its own, as GCC's -MP writes, so that one removed since is
// no error for make but a reason to make the bundle again. Spaces, '#' and
// '$' are escaped as make and Ninja read them.
void PutDependencyPath(FILE* rule, const char* path)
{
    for (; *path != '\0'; ++path) {
        if (*path == ' ' || *path == '#')
            std::fputc('\\', rule);
        else if (*path == '$')
            std::fputc('$', rule);
        std::fputc(*path, rule);
    }
}

bool WriteDependencies(const BundleSettings& settings, char* path)
{
    FILE* rule = std::fopen(settings.dependencyPath, "w");
    if (!rule)
        return false;
    for (const char* target = settings.targetPath; *target != '\0'; ++target) {
        if (*target == ' ' || *target == '#')
            std::fputc('\\', rule);
        std::fputc(*target, rule);
    }
    std::fputc(':', rule);
    for (int pass = 0; pass < 2; ++pass) {
        const char* before = pass == 0 ? " \\\n  " : "";
        const char* after = pass == 0 ? "" : ":\n";
        for (size_t i = 0; i < FileCount; ++i) {
            FullPath(settings, Files[i], path);
            std::fputs(before, rule);
            PutDependencyPath(rule, path);
            std::fputs(after, rule);
        }
        for (size_t at = 0; at < FoldersLength; at += std::strlen(Folders + at) + 1) {
            std::fputs(before, rule);
            PutDependencyPath(rule, Folders + at);
            std::fputs(after, rule);
        }
        if (pass == 0)
            std::fputc('\n', rule);
    }
    const bool written = !std::ferror(rule);
    return std::fclose(rule) == 0 && written;
}

char PathBuffer[2][PathCapacity];

// Lists every source, sorts the files and refuses a path given twice.
BundleOutcome ListSources(const BundleSettings& settings)
{
    Listing* listing = static_cast<Listing*>(std::calloc(1, sizeof(Listing)));
    if (!listing)
        return Failure(ResultOutOfMemory, 0);
    listing->settings = &settings;
    BundleOutcome outcome = Completed;
    for (int i = 0; i < settings.sourceCount && outcome.outcome.result == ResultCompleted; ++i)
        outcome = ListSource(settings, i, listing);
    std::free(listing->names);
    std::free(listing);
    if (outcome.outcome.result != ResultCompleted)
        return outcome;
    if (FileCount > 1)
        std::qsort(Files, FileCount, sizeof *Files, CompareFiles);
    for (size_t i = 1; i < FileCount; ++i) {
        if (std::strcmp(Names + Files[i - 1].name, Names + Files[i].name) == 0) {
            FullPath(settings, Files[i - 1], PathBuffer[0]);
            FullPath(settings, Files[i], PathBuffer[1]);
            return Failure(ResultSamePath, 0, PathBuffer[0], PathBuffer[1]);
        }
    }
    return Completed;
}

// Leaves out a file found in a source folder that is the target itself
// (an output written into the folder it bundles); a source given as the
// target is refused.
bool SetTargetApart(const BundleSettings& settings, const PathFacts& target, BundleOutcome* refusal)
{
    size_t kept = 0;
    for (size_t i = 0; i < FileCount; ++i) {
        if (Files[i].volume == target.volume && Files[i].index == target.index) {
            if (Files[i].given) {
                *refusal = Failure(ResultSameFile, 0, settings.sources[Files[i].source], settings.targetPath);
                return false;
            }
            continue;
        }
        Files[kept++] = Files[i];
    }
    FileCount = kept;
    return true;
}

}  // namespace

BundleOutcome MakeBundle(const BundleSettings& settings, unsigned char* readBuffer)
{
    FreeLists();
    BundleOutcome outcome = ListSources(settings);
    // The target, where it exists, is compared with every file before it is emptied.
    PathFacts targetFacts;
    if (outcome.outcome.result == ResultCompleted && !settings.targetStream &&
        FactsOfPath(settings.targetPath, &targetFacts) && targetFacts.kind == PathIsFile)
        SetTargetApart(settings, targetFacts, &outcome);
    bool largeData = false;
    uint64_t dataSize = 0;
    if (outcome.outcome.result == ResultCompleted) {
        const uint64_t limit = settings.format == FormatObject
                                   ? DescriptionOf(settings.objectMachine).largestFile - LargeDataAlignment -
                                         ObjectFrontCapacity - ObjectTrailerCapacity
                                   : UINT64_MAX - LargeDataAlignment;
        dataSize = LayOut(settings, limit, &largeData);
        if (dataSize == 0)
            outcome = Failure(ResultSourceTooLarge, 0);
    }
    if (outcome.outcome.result != ResultCompleted) {
        FreeLists();
        return outcome;
    }

    Target target = {};
    target.stream = settings.targetStream;
    if (!settings.targetStream) {
        RunningTarget = &target;
        const TargetOpening opening = OpenTarget(settings.targetPath, nullptr, &target);
        if (opening == TargetOpened)
            std::setvbuf(target.stream, TargetBuffer, _IOFBF, sizeof TargetBuffer);
        if (opening != TargetOpened) {
            const int error = errno;
            RunningTarget = nullptr;
            FreeLists();
            return Failure(opening == TargetHasOtherNames ? ResultTargetHasOtherNames : ResultTargetNotCreated,
                           opening == TargetNotOpened ? error : 0, settings.targetPath);
        }
    }
    int systemError = 0;
    ConversionResult result =
        WriteBundle(settings, target.stream, dataSize, largeData, readBuffer, &systemError, PathBuffer[0]);
    const char* failed = result == ResultSourceUnreadable || result == ResultSourceChangedSize ? PathBuffer[0]
                                                                                               : settings.targetPath;
    if (result == ResultCompleted && settings.dependencyPath && !WriteDependencies(settings, PathBuffer[0])) {
        result = ResultTargetNotWritten;
        systemError = errno;
        failed = settings.dependencyPath;
    }
    const ConversionResult written = result;
    const bool kept = !settings.targetStream && CloseTarget(&target, &result, &systemError);
    if (result != written)
        failed = settings.targetPath;
    FreeLists();
    outcome = result == ResultCompleted ? Completed : Failure(result, systemError, failed);
    outcome.outcome.partialTargetKept = kept;
    return outcome;
}
