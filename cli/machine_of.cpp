// SPDX-License-Identifier: MIT
// hexorin-cli --machine-of: the compiler preprocesses the probe with the
// caller's own flags, and the probe's string names the machine. Only the
// preprocessor is asked: it knows every macro the choice rests on, needs
// no C library or linker, and its answer does not hide in an LTO object.
#include "machine_of.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine_probe.h"
#include "object_file.h"
#include "platform.h"

namespace {

const char ProbeName[] = "hexorin-machine.c";
const char OutputName[] = "hexorin-machine.i";

// The preprocessed probe ends with the machine's string; what came before
// it (headers a flag such as -include brought in) is of no interest.
const long OutputTail = 64 * 1024;

char Output[OutputTail + 1];
char Message[8192];

// The name the probe's string gives: in the preprocessed text it is the
// literals after "HEXORIN_MACHINE[", up to the one ending with "]" (the
// compiler joins them only later). False where there is no such string.
bool FindMachineName(const char* text, char* name, size_t capacity)
{
    const char mark[] = "\"HEXORIN_MACHINE[\"";
    const char* found = nullptr;
    for (const char* at = std::strstr(text, mark); at; at = std::strstr(at + 1, mark))
        found = at;
    if (!found)
        return false;
    size_t length = 0;
    for (const char* at = found + sizeof mark - 1;;) {
        while (*at == ' ' || *at == '\t' || *at == '\r' || *at == '\n')
            ++at;
        if (*at != '"')
            return false;
        for (++at; *at != '"'; ++at) {
            if (*at == '\0' || *at == '\\' || length + 1 >= capacity)
                return false;
            name[length++] = *at;
        }
        ++at;
        if (length > 0 && name[length - 1] == ']') {
            name[length - 1] = '\0';
            return length > 1;
        }
    }
}

// Reads the end of the compiler's output into Output.
bool ReadOutputTail(const char* path)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    size_t length = 0;
    // A shorter file cannot be entered that far from its end: all of it.
    if (std::fseek(file, -OutputTail, SEEK_END) == 0 || std::fseek(file, 0, SEEK_SET) == 0)
        length = std::fread(Output, 1, OutputTail, file);
    const bool read = !std::ferror(file);
    std::fclose(file);
    Output[length] = '\0';
    return read;
}

int Fail(const char* reason, const char* compiler, const char* more = "")
{
    std::snprintf(Message, sizeof Message, "hexorin-cli: %s: %s%s\n", reason, compiler, more);
    WriteMessage(Message);
    return 1;
}

// The probe is written, preprocessed and read in a folder of this run's own.
int AskCompiler(const char* const* command, int count, const char* folder)
{
    char probe[4096], output[4096];
    std::snprintf(probe, sizeof probe, "%s/%s", folder, ProbeName);
    std::snprintf(output, sizeof output, "%s/%s", folder, OutputName);
    FILE* file = std::fopen(probe, "wb");
    if (!file)
        return Fail("cannot write the probe", probe, "");
    std::fputs(MachineProbeSource, file);
    if (std::fclose(file) != 0)
        return Fail("cannot write the probe", probe, "");

    const char** arguments = static_cast<const char**>(std::calloc(static_cast<size_t>(count) + 3, sizeof *arguments));
    if (!arguments)
        return Fail("out of memory", command[0]);
    for (int i = 0; i < count; ++i)
        arguments[i] = command[i];
    arguments[count] = "-E";  // GCC, Clang, MSVC and clang-cl alike
    arguments[count + 1] = probe;
    const int status = RunWithOutputTo(arguments, output);
    const int startError = errno;
    std::free(arguments);

    char reason[64];
    int result = 0;
    char name[64];
    if (status == -1) {
        std::snprintf(reason, sizeof reason, ": %s", std::strerror(startError));
        result = Fail("cannot run the compiler", command[0], reason);
    } else if (status != 0) {
        std::snprintf(reason, sizeof reason, " (exit status %d)", status);
        result = Fail("the compiler failed on the probe", command[0], reason);
    } else if (!ReadOutputTail(output) || !FindMachineName(Output, name, sizeof name) ||
               (std::strcmp(name, "none") != 0 && !FindObjectMachine(name))) {
        result = Fail("the compiler's output names no machine", command[0]);
    } else {
        std::fputs(name, stdout);
        std::fputc('\n', stdout);
        if (std::fflush(stdout) != 0 || std::ferror(stdout))
            result = Fail("cannot write to standard output", std::strerror(errno));
    }
    std::remove(output);
    std::remove(probe);
    return result;
}

}  // namespace

int ReportMachineOf(const char* const* command, int count)
{
    char folder[1024];
    if (!MakeTemporaryFolder(folder, sizeof folder))
        return Fail("cannot make a temporary folder", std::strerror(errno));
    const int result = AskCompiler(command, count, folder);
    RemoveFolder(folder);
    return result;
}
