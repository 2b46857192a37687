// SPDX-License-Identifier: MIT
// The exact bytes of both output formats.
#include "test_support.h"

namespace {

std::string Bytes0To19()
{
    std::string data;
    for (int i = 0; i < 20; ++i)
        data += static_cast<char>(i);
    return data;
}

class OutputFormatTest : public TempFolderTest {};

// The worked example: 20 bytes 00..13, terminator on, so 21 data bytes.
TEST_F(OutputFormatTest, WorkedExample)
{
    EXPECT_EQ(Convert(Bytes0To19(), "", FormatCArray, true),
              "unsigned char Output[] =\r\n"
              "{\r\n"
              "0x00,0x01,0x02,0x03,0x04,0x05,0x06,0x07,0x08,0x09,0x0A,0x0B,0x0C,0x0D,0x0E,0x0F \r\n"
              ",0x10,0x11,0x12,0x13,0x00\r\n"
              "};\r\n"
              "#define Output_Size 21");
    EXPECT_EQ(Convert(Bytes0To19(), "", FormatAssembler, true),
              "Output:\r\n"
              "\tdb 0x00,0x01,0x02,0x03,0x04,0x05,0x06,0x07,0x08,0x09,0x0A,0x0B,0x0C,0x0D,0x0E,0x0F \r\n"
              "\tdb 0x10,0x11,0x12,0x13,0x00\r\n"
              "Output_End:\r\n"
              "Output_Size EQU 21");
}

// An empty source gives no data line, or one holding only the terminator.
TEST_F(OutputFormatTest, EmptySource)
{
    EXPECT_EQ(Convert("", "", FormatCArray, false), "unsigned char Output[] =\r\n{\r\n};\r\n#define Output_Size 0");
    EXPECT_EQ(Convert("", "", FormatAssembler, false), "Output:\r\nOutput_End:\r\nOutput_Size EQU 0");
    EXPECT_EQ(Convert("", "", FormatCArray, true),
              "unsigned char Output[] =\r\n{\r\n0x00\r\n};\r\n#define Output_Size 1");
    EXPECT_EQ(Convert("", "", FormatAssembler, true), "Output:\r\n\tdb 0x00\r\nOutput_End:\r\nOutput_Size EQU 1");
}

// Any format value but FormatCArray writes the assembler include.
TEST_F(OutputFormatTest, UnknownFormatValueIsAssembler)
{
    EXPECT_EQ(Convert("\xAB", "T", static_cast<OutputFormat>(7), false), "T:\r\n\tdb 0xAB\r\nT_End:\r\nT_Size EQU 1");
}

// The title goes in unchanged: spaces, printf directives, quotes and bytes
// above 127 alike, and any length the caller gives.
TEST_F(OutputFormatTest, TitleIsInsertedUnchanged)
{
    const std::string titles[] = {"A", std::string(49, 'x'), std::string(50, 'y'), "my data", "100%s%n%d%%",
                                  "\"q\" 'r'", "\xE9t\xE9\xFF"};
    for (const std::string& title : titles) {
        SCOPED_TRACE(title);
        EXPECT_EQ(Convert("\x01", title, FormatCArray, false),
                  "unsigned char " + title + "[] =\r\n{\r\n0x01\r\n};\r\n#define " + title + "_Size 1");
        EXPECT_EQ(Convert("\x01", title, FormatAssembler, false),
                  title + ":\r\n\tdb 0x01\r\n" + title + "_End:\r\n" + title + "_Size EQU 1");
    }
}

// The string-literal form of the worked example: the pragmas that let long
// literals through -pedantic, the escapes, and the literal's own closing
// zero standing for the terminator.
TEST_F(OutputFormatTest, LiteralWorkedExample)
{
    const std::string ifGnu =
        "#if defined(__GNUC__) && (__GNUC__ * 100 + __GNUC_MINOR__ >= 406 || defined(__clang__))\r\n";
    const std::string opening = ifGnu +
                                "#pragma GCC diagnostic push\r\n"
                                "#pragma GCC diagnostic ignored \"-Woverlength-strings\"\r\n"
                                "#endif\r\n"
                                "unsigned char Output[] =\r\n";
    const std::string closing = ";\r\n" + ifGnu + "#pragma GCC diagnostic pop\r\n#endif\r\n#define Output_Size ";
    EXPECT_EQ(Convert(Bytes0To19(), "", FormatCLiteral, true),
              opening + "\"\\0\\1\\2\\3\\4\\5\\6\\a\\b\\t\\n\\v\\f\\r\\16\\17\\20\\21\\22\\23\"\r\n" + closing +
                  "21\r\n");
    EXPECT_EQ(Convert("", "", FormatCLiteral, false), opening + "\"\"\r\n" + closing + "0\r\n");
    EXPECT_EQ(Convert("", "", FormatCLiteral, true), opening + "\"\"\r\n" + closing + "1\r\n");
}

// Escapes that must not run into their neighbours: an octal escape takes up
// to three octal digits, '"', '\\' and '?' (trigraphs) need escapes, no hex
// escape appears, and bytes above 127 never stand raw.
TEST_F(OutputFormatTest, LiteralEscapes)
{
    const struct {
        std::string data;
        const char* line;
    } cases[] = {
        {std::string("\0" "7\0" "8\1" "0", 6), "\\0007\\08\\0010"},
        {"\x3F?\x3F=?(\?\?/", "\\?\\?\\?=\\?(\\?\\?/"},
        {"\"\\'", "\\\"\\\\'"},
        {"\x7F\x80\xFF" "A\xFF" "7\x40" "0\x3F" "0", "\\177\\200\\377A\\3777@0\\?0"},
        {"\n0\r7\t", "\\n0\\r7\\t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string output = Convert(c.data, "T", FormatCLiteral, false);
        EXPECT_NE(output.find("unsigned char T[] =\r\n\"" + std::string(c.line) + "\"\r\n;\r\n"), std::string::npos)
            << output;
    }
}

// What a compiler reads back is the file's bytes, every byte value next to
// every other and trigraph sequences included, across line and chunk
// boundaries, and the size line counts the terminator.
TEST_F(OutputFormatTest, LiteralReadsBackAsTheBytes)
{
    std::string pairs;
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second)
            pairs += {static_cast<char>(first), static_cast<char>(second)};
    }
    for (char follower : std::string("=(/)'<!>-"))  // every trigraph, also after a third '?'
        pairs += std::string("?\?") + follower + "?\?\?" + follower;
    const std::string sources[] = {pairs, PatternBytes(1), PatternBytes(255), PatternBytes(256),
                                   PatternBytes(257), PatternBytes(1023), PatternBytes(1024), PatternBytes(1025)};
    for (const std::string& data : sources) {
        for (bool terminator : {false, true}) {
            SCOPED_TRACE(std::to_string(data.size()) + (terminator ? " with the terminator" : ""));
            std::string output = Convert(data, "Data", FormatCLiteral, terminator);
            LiteralHeader header = DecodeLiteralHeader(output);
            ASSERT_TRUE(header.wellFormed) << header.problem;
            EXPECT_TRUE(header.bytes == data);
            std::string sizeLine = "#define Data_Size " + std::to_string(data.size() + terminator) + "\r\n";
            EXPECT_EQ(output.substr(output.size() - sizeLine.size()), sizeLine);
        }
    }
}

struct BoundaryCase {
    size_t size;
    bool terminator;
    OutputFormat format;
    const char* lastDataLine;  // the text between the last "\r\n" pair before the closing lines
    int fullLines;
};

class ChunkBoundaryTest : public TempFolderTest, public ::testing::WithParamInterface<BoundaryCase> {};

int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Around every line and chunk boundary: the same bytes as the plain reference
// writer, the right count of full lines, the right last data line and size.
TEST_P(ChunkBoundaryTest, MatchesTheFormatRules)
{
    const BoundaryCase& c = GetParam();
    std::string data = PatternBytes(c.size);
    std::string output = Convert(data, "Data", c.format, c.terminator);
    EXPECT_EQ(output, ReferenceOutput(data, "Data", c.format, c.terminator));

    EXPECT_EQ(CountOf(output, " \r\n"), c.fullLines);
    std::string closing = c.format == FormatCArray ? "\r\n};\r\n" : "\r\nData_End:\r\n";
    size_t end = output.rfind(closing);
    ASSERT_NE(end, std::string::npos);
    size_t start = output.rfind("\r\n", end - 1) + 2;
    EXPECT_EQ(output.substr(start, end - start), c.lastDataLine);

    std::string sizeLine = (c.format == FormatCArray ? "#define Data_Size " : "Data_Size EQU ") +
                           std::to_string(c.size + (c.terminator ? 1 : 0));
    EXPECT_EQ(output.substr(output.size() - sizeLine.size()), sizeLine);
}

// Byte i of PatternBytes is (i * 167 + 13) mod 256, so its cycle is 256 bytes long.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ChunkBoundaryTest,
    ::testing::Values(
        BoundaryCase{1, false, FormatCArray, "0x0D", 0}, BoundaryCase{1, true, FormatAssembler, "\tdb 0x0D,0x00", 0},
        BoundaryCase{15, true, FormatCArray,
                     "0x0D,0xB4,0x5B,0x02,0xA9,0x50,0xF7,0x9E,0x45,0xEC,0x93,0x3A,0xE1,0x88,0x2F,0x00 ", 1},
        BoundaryCase{15, false, FormatAssembler,
                     "\tdb 0x0D,0xB4,0x5B,0x02,0xA9,0x50,0xF7,0x9E,0x45,0xEC,0x93,0x3A,0xE1,0x88,0x2F", 0},
        BoundaryCase{16, true, FormatCArray, ",0x00", 1}, BoundaryCase{16, true, FormatAssembler, "\tdb 0x00", 1},
        BoundaryCase{16, false, FormatCArray,
                     "0x0D,0xB4,0x5B,0x02,0xA9,0x50,0xF7,0x9E,0x45,0xEC,0x93,0x3A,0xE1,0x88,0x2F,0xD6 ", 1},
        BoundaryCase{17, false, FormatCArray, ",0x7D", 1}, BoundaryCase{17, true, FormatAssembler, "\tdb 0x7D,0x00", 1},
        BoundaryCase{1000, false, FormatCArray, ",0x2D,0xD4,0x7B,0x22,0xC9,0x70,0x17,0xBE", 62},
        BoundaryCase{1000, true, FormatAssembler, "\tdb 0x2D,0xD4,0x7B,0x22,0xC9,0x70,0x17,0xBE,0x00", 62},
        BoundaryCase{1023, true, FormatCArray,
                     ",0x9D,0x44,0xEB,0x92,0x39,0xE0,0x87,0x2E,0xD5,0x7C,0x23,0xCA,0x71,0x18,0xBF,0x00 ", 64},
        BoundaryCase{1024, true, FormatCArray, ",0x00", 64}, BoundaryCase{1024, true, FormatAssembler, "\tdb 0x00", 64},
        BoundaryCase{1024, false, FormatAssembler,
                     "\tdb 0x9D,0x44,0xEB,0x92,0x39,0xE0,0x87,0x2E,0xD5,0x7C,0x23,0xCA,0x71,0x18,0xBF,0x66 ", 64},
        BoundaryCase{1025, true, FormatCArray, ",0x0D,0x00", 64}, BoundaryCase{1025, false, FormatAssembler, "\tdb 0x0D", 64},
        BoundaryCase{1040, true, FormatCArray, ",0x00", 65}, BoundaryCase{1040, false, FormatAssembler,
                     "\tdb 0x0D,0xB4,0x5B,0x02,0xA9,0x50,0xF7,0x9E,0x45,0xEC,0x93,0x3A,0xE1,0x88,0x2F,0xD6 ", 65},
        BoundaryCase{2048, true, FormatAssembler, "\tdb 0x00", 128}),
    [](const ::testing::TestParamInfo<BoundaryCase>& info) {
        const BoundaryCase& c = info.param;
        return std::string(c.format == FormatCArray ? "CArray" : "Assembler") + std::to_string(c.size) +
               (c.terminator ? "WithTerminator" : "");
    });

}  // namespace
