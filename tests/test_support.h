// SPDX-License-Identifier: MIT
// Helpers shared by the tests.
#ifndef HEXORIN_TEST_SUPPORT_H
#define HEXORIN_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>

#include "conversion.h"

std::string ReadWholeFile(const std::string& path);
// False when the file could not be written whole; callers ASSERT on it, so
// that a fixture that failed stops the test.
[[nodiscard]] bool WriteWholeFile(const std::string& path, const std::string& data);
bool FileExists(const std::string& path);

// Poll until the file holds exactly `text`, or at least `size` bytes; false
// when that has not happened after a generous wait.
bool WaitForFileText(const std::string& path, const std::string& text);
bool WaitForFileSize(const std::string& path, uintmax_t size);

// A path of the build tree as this program must spell it: under Wine the
// Linux file system is drive Z.
std::string WindowsPath(const std::string& path);

// File names in Japanese, Cyrillic, Greek and accented Latin, with spaces
// (UTF-8; no extension).
extern const char* const NamesInAnyLanguage[4];

// size bytes that run through every byte value, so every hex digit shows.
std::string PatternBytes(size_t size);

// The output the format rules define, written the plain way: one formatted
// write per element.
std::string ReferenceOutput(const std::string& data, const std::string& title, OutputFormat format,
                            bool appendTerminator);

// The bytes of a header in the string-literal form, read the way a C
// compiler reads its literals (escapes, trigraphs, concatenation), written
// independently of the engine's escape table. wellFormed is false, with
// the reason in problem, when a compiler would read other bytes or none.
struct LiteralHeader {
    bool wellFormed;
    std::string bytes;
    std::string problem;
};
LiteralHeader DecodeLiteralHeader(const std::string& header);

// Results print as names in failure messages.
void PrintTo(ConversionResult result, std::ostream* out);

// A fresh, empty folder for each test, removed afterwards.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string PathOf(const std::string& name) const;

    // Converts data through RunConversion with real files; the output text.
    std::string Convert(const std::string& data, const std::string& title, OutputFormat format,
                        bool appendTerminator);

    std::string folder;
};

#endif
