// SPDX-License-Identifier: MIT
// The format rules written out the slow, obvious way, as the yardstick for
// the engine: one formatted write per element, chunk by chunk.
#include <cstdio>

#include "test_support.h"

namespace {

// Formats one byte value into a small stack buffer; the longest text it makes is ",0xFF", five
// characters and a terminator, so sixteen bytes always hold it.
void Append(std::string& out, const char* format, unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    out += text;
}

}  // namespace

// Builds the whole expected output the way the engine must: a header line, the bytes read in
// 1024-byte chunks and written in lines of 16, then the end label and size line, every line ending
// in CRLF. An empty title becomes "Output".
std::string ReferenceOutput(const std::string& data, const std::string& title, OutputFormat format,
                            bool appendTerminator)
{
    const size_t chunkSize = 1024;
    const size_t lineWidth = 16;
    const bool cArray = format == FormatCArray;
    const std::string name = title.empty() ? "Output" : title;
    std::string out = cArray ? "unsigned char " + name + "[] =\r\n{\r\n" : name + ":\r\n";

    bool firstElement = true;
    unsigned long long total = 0;
    size_t offset = 0;
    for (;;) {
        std::string chunk = data.substr(offset, chunkSize);
        offset += chunk.size();
        // A read meets the end when it asks for more than the source still holds.
        bool end = appendTerminator && chunk.size() < chunkSize;
        // Only a short read gets the terminator. With 3000 bytes the chunks are 1024, 1024 and
        // 952+1, so the total is 3001. With exactly 2048 bytes, the third read is empty, so the
        // terminator alone makes a one-element chunk.
        if (end)
            chunk += '\0';
        // Lines restart with each chunk and never span two. The 953-byte last chunk above gives 59
        // full lines and one line of 9 elements.
        for (size_t line = 0; line < chunk.size(); line += lineWidth) {
            size_t count = std::min(lineWidth, chunk.size() - line);
            if (!cArray)
                out += "\tdb ";
            for (size_t i = 0; i < count; ++i) {
                unsigned value = static_cast<unsigned char>(chunk[line + i]);
                // In the C array a comma precedes every element but the very first, even across
                // line breaks; in assembler each db line starts fresh and has commas only between
                // its own elements.
                bool comma = cArray ? !firstElement : i > 0;
                Append(out, comma ? ",0x%02X" : "0x%02X", value);
                firstElement = false;
            }
            // A full line of 16 ends with a space before the CRLF, and a shorter one does not.
            out += count == lineWidth ? " \r\n" : "\r\n";
        }
        total += chunk.size();
        // Without a terminator a short chunk does not stop the loop; the next substr at the end of
        // the data returns an empty chunk, which adds nothing and ends it.
        if (end || chunk.empty())
            break;
    }
    // The size counts the terminator as well, so 3000 source bytes give a size of 3001.
    out += cArray ? "};\r\n#define " + name + "_Size " : name + "_End:\r\n" + name + "_Size EQU ";
    out += std::to_string(total);
    return out;
}

namespace {

bool IsOctalDigit(char c)
{
    return c >= '0' && c <= '7';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads one string literal starting at text[at] (its opening quote) as a C
// compiler would, appending its bytes; false with a reason when it is not
// one, or when a trigraph would change it.
bool DecodeLiteral(const std::string& text, size_t& at, std::string& bytes, std::string& problem)
{
    if (text[at] != '"') {
        problem = "no opening quote at " + std::to_string(at);
        return false;
    }
    for (++at; at < text.size(); ++at) {
        char c = text[at];
        if (c == '?' && text.compare(at, 2, "??") == 0 && at + 2 < text.size() &&
            std::string("=(/)'<!>-").find(text[at + 2]) != std::string::npos) {
            problem = "a trigraph at " + std::to_string(at);
            return false;
        }
        if (c == '"') {
            ++at;
            return true;
        }
        // Only printable ASCII may appear unescaped; tabs, line ends and bytes above 0x7E are
        // refused.
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
            problem = "a raw byte " + std::to_string(static_cast<unsigned char>(c)) + " at " + std::to_string(at);
            return false;
        }
        if (c != '\\') {
            bytes += c;
            continue;
        }
        char e = text[++at];
        const std::string simple = "'\"?\\abfnrtv";
        const std::string values = "'\"?\\\a\b\f\n\r\t\v";
        if (simple.find(e) != std::string::npos) {
            bytes += values[simple.find(e)];
        } else if (IsOctalDigit(e)) {
            int value = 0;
            // Takes at most three octal digits, so "\101" gives 65. The loop leaves at one past
            // the last digit, and the following --at puts it back so that the outer loop's ++at
            // lands right.
            for (int digits = 0; digits < 3 && IsOctalDigit(text[at]); ++digits, ++at)
                value = value * 8 + (text[at] - '0');
            --at;
            bytes += static_cast<char>(value);
        } else if (e == 'x') {  // a hex escape takes every hex digit that follows
            unsigned value = 0;
            size_t digits = 0;
            for (++at; HexValue(text[at]) >= 0; ++at, ++digits)
                value = value * 16 + static_cast<unsigned>(HexValue(text[at]));
            --at;
            // A hex escape takes every hex digit that follows, so three or more digits would hold
            // more than one byte; "\x41B" is refused.
            if (digits == 0 || digits > 2) {
                problem = "a hex escape out of range at " + std::to_string(at);
                return false;
            }
            bytes += static_cast<char>(value);
        } else {
            problem = std::string("an unknown escape \\") + e + " at " + std::to_string(at);
            return false;
        }
    }
    problem = "an unterminated literal";
    return false;
}

}  // namespace

// Expects the declaration line, then any number of literals, each one alone on a CRLF-ended line,
// and ";\r\n" right after the last. Their bytes are concatenated, and wellFormed is set only when
// every step succeeds; otherwise problem names the first thing that failed.
LiteralHeader DecodeLiteralHeader(const std::string& header)
{
    LiteralHeader result = {false, "", ""};
    const std::string declaration = "[] =\r\n";
    size_t at = header.find(declaration);
    if (at == std::string::npos) {
        result.problem = "no declaration";
        return result;
    }
    at += declaration.size();
    while (at < header.size() && header[at] == '"') {
        if (!DecodeLiteral(header, at, result.bytes, result.problem))
            return result;
        if (header.compare(at, 2, "\r\n") != 0) {
            result.problem = "a literal not followed by its line end at " + std::to_string(at);
            return result;
        }
        at += 2;
    }
    if (header.compare(at, 3, ";\r\n") != 0) {
        result.problem = "no ; after the literals at " + std::to_string(at);
        return result;
    }
    result.wellFormed = true;
    return result;
}
