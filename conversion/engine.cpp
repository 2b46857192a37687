// SPDX-License-Identifier: MIT
#include "engine.h"

#include <cstdint>
#include <cstring>

namespace {

// ",0xHH" for every byte value, padded to eight so that one unaligned 8-byte
// copy writes an element; the next element overwrites the padding.
struct ElementTable {
    char text[256][8];
};

constexpr ElementTable MakeElementTable()
{
    ElementTable table{};
    const char digits[] = "0123456789ABCDEF";
    for (int value = 0; value < 256; ++value) {
        table.text[value][0] = ',';
        table.text[value][1] = '0';
        table.text[value][2] = 'x';
        table.text[value][3] = digits[value >> 4];
        table.text[value][4] = digits[value & 15];
    }
    return table;
}

constexpr ElementTable Elements = MakeElementTable();
const int ElementLength = 5;

// Longest line: "\tdb " + 16 elements + " \r\n", plus the padding of the last copy.
const int MaxLineLength = 4 + LineWidth * ElementLength + 3 + 8;

// A string literal's text for every byte value, twice: at [2 * value] for
// a byte that an octal digit follows, at [2 * value + 1] for any other.
// Printable characters stand as they are; '"', '\\' and '?' (no trigraph
// can form) are escaped; seven control characters have their named
// escapes; every other byte is an octal escape, as short as the next
// character allows (an octal escape ends after three digits or at the
// first non-octal one). No hex escape is used: it would swallow every hex
// digit after it. Each entry is eight bytes, the text padded and its
// length last, so that one copy writes it (the next overwrites the rest).
struct EscapeTable {
    alignas(8) char text[512][8];  // the text, padded, and its length in the last byte
    unsigned char notOctalDigit[256];  // 1 for a byte that is not '0' to '7'
};

constexpr EscapeTable MakeEscapeTable()
{
    EscapeTable table{};
    const char named[] = "abtnvfr";  // 7 to 13
    for (int value = 0; value < 256; ++value) {
        table.notOctalDigit[value] = value < '0' || value > '7';
        for (int followed = 0; followed < 2; ++followed) {
            char* text = table.text[2 * value + followed];
            int length = 0;
            if (value == '"' || value == '\\' || value == '?') {
                text[length++] = '\\';
                text[length++] = static_cast<char>(value);
            } else if (value >= 0x20 && value < 0x7F) {
                text[length++] = static_cast<char>(value);
            } else if (value >= 7 && value <= 13) {
                text[length++] = '\\';
                text[length++] = named[value - 7];
            } else {
                text[length++] = '\\';
                if (followed == 0 || value >= 64)
                    text[length++] = static_cast<char>('0' + (value >> 6));
                if (followed == 0 || value >= 8)
                    text[length++] = static_cast<char>('0' + ((value >> 3) & 7));
                text[length++] = static_cast<char>('0' + (value & 7));
            }
            text[7] = static_cast<char>(length);
        }
    }
    return table;
}

constexpr EscapeTable Escapes = MakeEscapeTable();

// Bytes per string-literal line: each literal costs a compiler a token, so
// fewer, longer lines compile leaner (g++ on 4 MiB: 104 MB at 16 bytes a
// line, 77 MB at 64, 69 MB at 256, 71 MB at 1024).
const int LiteralLineWidth = 256;
const int MaxLiteralLineLength = 1 + LiteralLineWidth * 4 + 1 + 2 + 8;

constexpr int ChunkTextSize(int lineWidth, int maxLineLength)
{
    return (ChunkSize / lineWidth + 1) * maxLineLength;
}
const int ChunkTextCapacity = ChunkTextSize(LineWidth, MaxLineLength) > ChunkTextSize(LiteralLineWidth, MaxLiteralLineLength)
                                  ? ChunkTextSize(LineWidth, MaxLineLength)
                                  : ChunkTextSize(LiteralLineWidth, MaxLiteralLineLength);

char* PutElements(char* out, const unsigned char* bytes, int count)
{
    for (int i = 0; i < count; ++i) {
        std::memcpy(out, Elements.text[bytes[i]], 8);
        out += ElementLength;
    }
    return out;
}

char* PutLineEnd(char* out, bool fullLine)
{
    if (fullLine) {
        std::memcpy(out, " \r\n", 3);
        return out + 3;
    }
    std::memcpy(out, "\r\n", 2);
    return out + 2;
}

// A full line, its copies laid out flat: with constant offsets they need no
// counting, which matters most where registers are few (32-bit x86).
char* PutFullLine(char* out, const unsigned char* bytes)
{
#ifdef __GNUC__
#pragma GCC unroll 16
#endif
    for (int i = 0; i < LineWidth; ++i)
        std::memcpy(out + i * ElementLength, Elements.text[bytes[i]], 8);
    return out + LineWidth * ElementLength;
}

char* PutElementsOfLine(char* out, const unsigned char* bytes, int count)
{
    return count == LineWidth ? PutFullLine(out, bytes) : PutElements(out, bytes, count);
}

// C array: every element but the array's first is preceded by a comma, and
// a comma that opens an element at the start of a line stays at that start.
char* PutCArrayLine(char* out, const unsigned char* bytes, int count, bool* firstElement)
{
    char* start = out;
    out = PutElementsOfLine(out, bytes, count);
    if (*firstElement) {
        std::memmove(start, start + 1, out - start - 1);
        --out;
        *firstElement = false;
    }
    return PutLineEnd(out, count == LineWidth);
}

// Assembler: "\tdb " and the elements joined by commas.
char* PutAssemblerLine(char* out, const unsigned char* bytes, int count)
{
    std::memcpy(out, "\tdb", 3);
    out += 3;
    char* firstComma = out;
    out = PutElementsOfLine(out, bytes, count);
    *firstComma = ' ';
    return PutLineEnd(out, count == LineWidth);
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
const bool LittleEndian = false;
#else
const bool LittleEndian = true;  // x86 and ARM as Windows and Linux run them, MSVC's targets
#endif

// Byte k of eight loaded at once, as they stood in memory.
inline unsigned ByteOf(uint64_t word, int k)
{
    return static_cast<unsigned>(word >> (LittleEndian ? 8 * k : 56 - 8 * k)) & 0xFF;
}

// The escape of one byte, chosen by the byte that follows it. The entry's
// length is taken from the entry already loaded: loads are what limits
// this loop.
inline char* PutEscape(char* out, unsigned value, unsigned next)
{
    uint64_t entry;
    std::memcpy(&entry, Escapes.text[2 * value + Escapes.notOctalDigit[next]], 8);
    std::memcpy(out, &entry, 8);
    return out + ByteOf(entry, 7);
}

// String literal: the bytes between quotes, each as its escape table says;
// eight at a time where a ninth follows them in the line.
char* PutLiteralLine(char* out, const unsigned char* bytes, int count)
{
    *out++ = '"';
    int i = 0;
    for (; i + 8 < count; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        for (int k = 0; k < 7; ++k)
            out = PutEscape(out, ByteOf(word, k), ByteOf(word, k + 1));
        out = PutEscape(out, ByteOf(word, 7), bytes[i + 8]);
    }
    for (; i + 1 < count; ++i)
        out = PutEscape(out, bytes[i], bytes[i + 1]);
    out = PutEscape(out, bytes[count - 1], '"');
    std::memcpy(out, "\"\r\n", 3);
    return out + 3;
}

enum LineKind { CArrayLines, AssemblerLines, LiteralLines };

// The lines of one chunk of at most ChunkSize bytes.
char* PutLines(LineKind kind, char* out, const unsigned char* chunk, int chunkCount, bool* firstElement)
{
    const int lineWidth = kind == LiteralLines ? LiteralLineWidth : LineWidth;
    for (int position = 0; position < chunkCount; position += lineWidth) {
        int count = chunkCount - position < lineWidth ? chunkCount - position : lineWidth;
        const unsigned char* bytes = chunk + position;
        if (kind == CArrayLines)
            out = PutCArrayLine(out, bytes, count, firstElement);
        else if (kind == AssemblerLines)
            out = PutAssemblerLine(out, bytes, count);
        else
            out = PutLiteralLine(out, bytes, count);
    }
    return out;
}

int64_t WriteData(LineKind kind, unsigned char* readBuffer, FILE* source, FILE* target, bool appendTerminator,
                  const ChunkObserver* observer)
{
    char text[ChunkTextCapacity];
    bool firstElement = true;
    bool endReached = false;
    int64_t total = 0;
    int64_t bytesRead = 0;
    int chunkCount;
    do {
        chunkCount = static_cast<int>(std::fread(readBuffer, 1, ChunkSize, source));
        if (std::ferror(source))
            break;
        // A short read met the end of the source; a source whose size is a
        // multiple of ChunkSize gets the terminator as a chunk of its own.
        if (appendTerminator && chunkCount < ChunkSize) {
            readBuffer[chunkCount++] = 0;
            endReached = true;
        }
        size_t length = static_cast<size_t>(PutLines(kind, text, readBuffer, chunkCount, &firstElement) - text);
        if (length > 0 && std::fwrite(text, 1, length, target) != length)
            break;
        total += chunkCount;
        bytesRead += chunkCount - (endReached ? 1 : 0);
        if (observer && !observer->afterChunk(observer->context, bytesRead))
            break;
    } while (!endReached && chunkCount > 0);
    return total;
}

}  // namespace

int64_t WriteCArrayData(unsigned char* readBuffer, FILE* source, FILE* target, bool appendTerminator,
                        const ChunkObserver* observer)
{
    return WriteData(CArrayLines, readBuffer, source, target, appendTerminator, observer);
}

int64_t WriteAssemblerData(unsigned char* readBuffer, FILE* source, FILE* target, bool appendTerminator,
                           const ChunkObserver* observer)
{
    return WriteData(AssemblerLines, readBuffer, source, target, appendTerminator, observer);
}

int64_t WriteCLiteralData(unsigned char* readBuffer, FILE* source, FILE* target, bool appendTerminator,
                          const ChunkObserver* observer)
{
    // The literal's own closing zero is the terminator: it is counted, not written.
    int64_t total = WriteData(LiteralLines, readBuffer, source, target, false, observer);
    // An empty source still needs a literal to initialise the array.
    if (total == 0)
        std::fputs("\"\"\r\n", target);
    return appendTerminator ? total + 1 : total;
}

int64_t CountData(unsigned char* readBuffer, FILE* source, FILE*, bool appendTerminator,
                  const ChunkObserver* observer)
{
    int64_t total = 0;
    for (;;) {
        size_t count = std::fread(readBuffer, 1, ChunkSize, source);
        total += static_cast<int64_t>(count);
        if (count < static_cast<size_t>(ChunkSize))
            break;
        if (observer && !observer->afterChunk(observer->context, total))
            return total;
    }
    return total + (appendTerminator && !std::ferror(source) ? 1 : 0);
}

void WriteCArrayChunk(const unsigned char* chunk, int count, FILE* target, bool* firstElement)
{
    char text[ChunkTextCapacity];
    std::fwrite(text, 1, static_cast<size_t>(PutLines(CArrayLines, text, chunk, count, firstElement) - text), target);
}

void WriteCLiteralChunk(const unsigned char* chunk, int count, FILE* target)
{
    char text[ChunkTextCapacity];
    bool unused = false;
    std::fwrite(text, 1, static_cast<size_t>(PutLines(LiteralLines, text, chunk, count, &unused) - text), target);
}
