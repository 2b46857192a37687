// SPDX-License-Identifier: MIT
#include "test_support.h"

#include <filesystem>
#ifdef _WIN32
#include <windows.h>
#endif
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;

// Returns the file's bytes unchanged, in binary mode so line ends are not translated; a file that
// cannot be opened reads as an empty string, the same as an empty file.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteWholeFile(const std::string& path, const std::string& data)
{
    // trunc drops earlier contents, so a shorter rewrite of a fixture leaves no old tail behind.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // Closing before the check flushes the buffer, so an error in that last write sets failbit and
    // is reported; a path that cannot be opened also ends with the stream failed.
    out.close();
    return !out.fail();
}

bool FileExists(const std::string& path)
{
#ifdef _WIN32
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;  // the code page's names, as the programs'
#else
    std::error_code error;
    // symlink_status does not follow links, so a dangling symbolic link counts as existing; a
    // status that cannot be read is one exists() reports as false.
    return fs::exists(fs::symlink_status(path, error));
#endif
}

// The wait loops count only their sleeps against the deadline, so the real wait is at least 30 s:
// 3000 checks at most, each adding the time it takes.
static const int PollMilliseconds = 10;
static const int PollDeadlineMilliseconds = 30000;  // a loaded machine can be slow

bool WaitForFileText(const std::string& path, const std::string& text)
{
    // The check comes before the first sleep, so a file already holding the text returns at once;
    // a missing file reads as empty, so an empty text is met even before the file exists.
    for (int waited = 0; waited < PollDeadlineMilliseconds; waited += PollMilliseconds) {
        if (ReadWholeFile(path) == text)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(PollMilliseconds));
    }
    return false;
}

bool WaitForFileSize(const std::string& path, uintmax_t size)
{
    for (int waited = 0; waited < PollDeadlineMilliseconds; waited += PollMilliseconds) {
        std::error_code error;
        // On error file_size returns the largest uintmax_t, which passes any >= test, so the error
        // check keeps a missing file from counting; a file larger than size also passes.
        if (fs::file_size(path, error) >= size && !error)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(PollMilliseconds));
    }
    return false;
}

std::string WindowsPath(const std::string& path)
{
#ifdef _WIN32
    // Only absolute Unix paths on Windows builds change, e.g. "/tmp/b/x" becomes "Z:\tmp\b\x";
    // relative paths, and every path on other builds, pass through as they are.
    if (!path.empty() && path[0] == '/') {
        std::string windowsPath = "Z:" + path;
        for (char& c : windowsPath) {
            if (c == '/')
                c = '\\';
        }
        return windowsPath;
    }
#endif
    return path;
}

const char* const NamesInAnyLanguage[4] = {u8"データ ファイル", u8"Данные файла", u8"Αρχείο δεδομένων",
                                           u8"Café crème"};

std::string PatternBytes(size_t size)
{
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 167 + 13) & 0xFF);
    return data;
}

void PrintTo(ConversionResult result, std::ostream* out)
{
    // Indexed by the result's value, so the names must stay in ConversionResult's order; a value
    // past the table prints "unknown result".
    static const char* const names[] = {"ResultCompleted",        "ResultNoSource",       "ResultNoTarget",
                                        "ResultSourceUnreadable", "ResultSourceTooLarge", "ResultLengthTooLarge",
                                        "ResultSameFile",         "ResultSamenessUnknown",
                                        "ResultTargetHasOtherNames", "ResultTargetNotCreated",
                                        "ResultTargetNotWritten", "ResultSourceChangedSize", "ResultCancelled",
                                        "ResultNotFileOrFolder",  "ResultFolderLoop",     "ResultSamePath",
                                        "ResultOutOfMemory"};
    *out << (result < sizeof names / sizeof names[0] ? names[result] : "unknown result");
}

// Removes a test folder even where a test made its contents read-only.
static void RemoveFolder(const fs::path& path)
{
    std::error_code error;
    // The folder gets owner rights first so it can be listed, then each entry, so read-only
    // contents can be deleted; the loop stops at the first error, and remove_all is tried anyway,
    // with errors ignored.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
    for (fs::recursive_directory_iterator entry(path, error), end; !error && entry != end; entry.increment(error))
        fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(path, error);
}

void TempFolderTest::SetUp()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Parameterized tests have '/' in their names, which would make the folder name a sub-path.
    std::string name = std::string("hexorin-") + test->test_suite_name() + "-" + test->name();
    for (char& c : name) {
        if (c == '/')
            c = '_';
    }
    // The process and the moment make the name this run's own: two runs of
    // the suite on one machine never meet in a folder. create_directory
    // fails on a name that exists, so a clash is tried again, not shared.
#ifdef _WIN32
    unsigned long process = GetCurrentProcessId();
#else
    unsigned long process = static_cast<unsigned long>(getpid());
#endif
    fs::path path;
    for (unsigned attempt = 0;; ++attempt) {
        auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        // Uses the last five digits of the clock's tick count; adding the attempt number gives
        // each retry within one tick a different name.
        path = fs::temp_directory_path() /
               (name + "-" + std::to_string(process) + "-" + std::to_string((now + attempt) % 100000));
        std::error_code error;
        // Gives up after 101 tries; the assertion below then decides whether the test can run.
        if (fs::create_directory(path, error) || attempt == 100)
            break;
    }
    // A fatal failure in SetUp keeps the test body from running.
    ASSERT_TRUE(fs::is_directory(path)) << path;
    folder = path.string();
}

void TempFolderTest::TearDown()
{
    RemoveFolder(folder);
}

std::string TempFolderTest::PathOf(const std::string& name) const
{
    // Joined as text: MinGW's std::filesystem does not carry UTF-8 names
    // through a narrow string unchanged.
#ifdef _WIN32
    return folder + "\\" + name;
#else
    return folder + "/" + name;
#endif
}

std::string TempFolderTest::Convert(const std::string& data, const std::string& title, OutputFormat format,
                                    bool appendTerminator)
{
    // Fixed names, so a second call in one test overwrites the first call's files.
    std::string source = PathOf("source.bin");
    std::string target = PathOf("target.txt");
    if (!WriteWholeFile(source, data)) {
        ADD_FAILURE() << "cannot write " << source;
        return "";
    }
    unsigned char readBuffer[ReadBufferSize];
    // Zero-initialized, so every field not set below is zero or null.
    ConversionSettings settings = {};
    // These pointers stay valid while source, target and title live, which covers the
    // RunConversion call.
    settings.sourcePath = source.c_str();
    settings.targetPath = target.c_str();
    settings.title = title.c_str();
    settings.format = format;
    settings.appendTerminator = appendTerminator;
    ConversionOutcome outcome = RunConversion(settings, readBuffer);
    // EXPECT rather than ASSERT, so the output is still returned; after a failed run it is
    // whatever the target holds, empty if it was never created.
    EXPECT_EQ(outcome.result, ResultCompleted) << outcome.message;
    return ReadWholeFile(target);
}
