// SPDX-License-Identifier: MIT
// Relocatable object files that hold a file's bytes, for linkers to take
// as they are: ELF, COFF and Mach-O, each for the machines below. The
// object is the data with a few hundred bytes in front of it: every header,
// symbol and name comes before the data, so that the data is one plain copy
// at a well-aligned offset, and the sizes are all the front needs to know.
#ifndef HEXORIN_OBJECT_FILE_H
#define HEXORIN_OBJECT_FILE_H

#include <cstdint>

// One value for each row of ObjectMachines, in the same order.
enum ObjectMachine : unsigned char {
    ObjectX86_64Elf,
    ObjectI386Elf,
    ObjectX32Elf,
    ObjectAarch64Elf,
    ObjectArmElf,
    ObjectRiscv64Elf,
    ObjectRiscv64Lp64fElf,
    ObjectRiscv64Lp64Elf,
    ObjectX86_64Coff,
    ObjectI386Coff,
    ObjectArm64Coff,
    ObjectX86_64MachO,
    ObjectArm64MachO,
    ObjectArm64Ios,
    ObjectArm64IosSimulator,
    ObjectX86_64IosSimulator,
    ObjectArm64MacCatalyst,
    ObjectX86_64MacCatalyst,
    ObjectArm64Tvos,
    ObjectArm64TvosSimulator,
    ObjectX86_64TvosSimulator,
    ObjectArm64WatchosSimulator,
    ObjectX86_64WatchosSimulator,
    ObjectArm64Xros,
    ObjectArm64XrosSimulator
};

const int ObjectMachineCount = 25;

enum ObjectFormat : unsigned char { FormatElf32, FormatElf64, FormatCoff, FormatMachO };

// Everything about a machine, in one row.
struct ObjectMachineDescription {
    ObjectMachine machine;
    const char* name;          // as hexorin-cli's --object=NAME takes it
    ObjectFormat format;
    uint32_t cpu;              // ELF e_machine, COFF Machine, Mach-O cputype
    uint32_t flags;            // ELF e_flags (the float ABI), Mach-O cpusubtype
    uint32_t platform;         // Mach-O LC_BUILD_VERSION platform
    uint32_t minimumOs;        // Mach-O: the oldest version, as X.Y.Z in nibbles xxxx.yy.zz
    // What a data-only object may truthfully claim about hardening, since
    // it has no code: ELF, a GNU property (IBT and SHSTK, BTI and PAC) that
    // linkers AND over all inputs; COFF, the bits of @feat.00.
    uint32_t hardeningProperty;  // ELF GNU_PROPERTY_*_FEATURE_1_AND, 0 for none
    uint32_t hardeningBits;
    // ELF: the flag of sections beyond the small code model's reach, which
    // large data takes where the psABI has one (x86-64's .ldata, .lrodata).
    uint32_t largeSectionFlag;
    bool underscore;           // C names get a leading "_" (i386 COFF, Mach-O)
    uint64_t largestFile;      // the largest object file the format can describe
    int pointerSize;           // sizeof (size_t) of the C compilers for it
    int longSize;              // sizeof (long): 4 on Windows and 32-bit machines
};

extern const ObjectMachineDescription ObjectMachines[ObjectMachineCount];
const ObjectMachineDescription& DescriptionOf(ObjectMachine machine);
// The machine named so, or null.
const ObjectMachineDescription* FindObjectMachine(const char* name);
// The machine and system this program was built for; false where that is
// none of the list.
bool HostObjectMachine(ObjectMachine* machine);

// Large data starts this far into the file, where a copy inside the kernel
// runs fastest (and file systems that share extents can clone it).
const int64_t LargeObjectData = 1 << 20;
const int LargeDataAlignment = 65536;

// What an object holds besides its data.
struct ObjectContents {
    const char* title;   // the symbols TITLE, TITLE_End, TITLE_Size, TITLE_len
    bool constData;      // read-only data
    bool largeData;      // the data starts LargeDataAlignment into the file
    bool hidden;         // the symbols are the linked module's own: ELF hidden,
                         // Mach-O private extern (a COFF DLL exports nothing unasked)
    int lengthSize;      // TITLE_len's size, 4 or 8; 0 for no such variable
    bool onlyStart;      // TITLE alone: a bundle finds the rest through its own index
};

// What goes before the data: every header, the symbols and their names.
// Written into front, which holds frontCapacity bytes; the length, or 0
// where the title does not fit (over 1024 bytes). dataSize counts the
// terminator where there is one. Zeros fill the file from there to
// *dataOffset, where the data starts: LargeDataAlignment into the file for
// large data, else at the next 16 bytes. The front's length and the offset
// depend on the contents only, never on dataSize.
const int ObjectFrontCapacity = 8192;
int ObjectFront(ObjectMachine machine, const ObjectContents& contents, uint64_t dataSize, unsigned char* front,
                int frontCapacity, int64_t* dataOffset);

// What follows the data, written into trailer (ObjectTrailerCapacity
// bytes); its length. TITLE_len, holding dataSize, at the next multiple of
// its size; and a COFF section must hold bytes, so an empty one gets 16 zeros.
const int ObjectTrailerCapacity = 16;
int ObjectTrailer(ObjectMachine machine, uint64_t dataSize, int lengthSize, unsigned char* trailer);

#endif
