// SPDX-License-Identifier: MIT
// Relocatable object files that hold a file's bytes, for linkers to take
// as they are: ELF, COFF and Mach-O, each for the machines below. The
// object is the data with a few hundred bytes in front of it: every header,
// symbol and name comes before the data, so that the data is one plain copy
// at a well-aligned offset, and the sizes are all the front needs to know.
#ifndef HEXORIN_OBJECT_FILE_H
#define HEXORIN_OBJECT_FILE_H

#include <cstdint>

enum ObjectMachine : unsigned char {
    ObjectX86_64Elf,
    ObjectI386Elf,
    ObjectAarch64Elf,
    ObjectArmElf,      // EABI 5, little-endian, no float ABI of its own: links into hard- and soft-float programs
    ObjectRiscv64Elf,  // the Linux lp64d ABI
    ObjectX86_64Coff,
    ObjectI386Coff,    // with @feat.00: safe for SafeSEH
    ObjectArm64Coff,
    ObjectX86_64MachO,
    ObjectArm64MachO
};

const int ObjectMachineCount = 10;

struct ObjectMachineDescription {
    ObjectMachine machine;
    const char* name;            // as hexorin-cli's --object=NAME takes it
    bool underscore;             // C names get a leading "_" (i386 COFF, Mach-O)
    uint64_t largestFile;        // the largest object file the format can describe
    int pointerSize;             // sizeof (size_t) of the C compilers for it
    int longSize;                // sizeof (long): 4 on Windows and 32-bit machines
};

extern const ObjectMachineDescription ObjectMachines[ObjectMachineCount];
const ObjectMachineDescription& DescriptionOf(ObjectMachine machine);
// The machine named so, or null.
const ObjectMachineDescription* FindObjectMachine(const char* name);
// The machine and system this program was built for; false where that is
// none of the list.
bool HostObjectMachine(ObjectMachine* machine);

// What goes before the data: every header, the symbols TITLE, TITLE_End
// and TITLE_Size (and TITLE_len where lengthSize, 4 or 8, asks for that
// variable) and their names. Written into front, which holds frontCapacity
// bytes; the length, or 0 where the title does not fit (over 1024 bytes).
// dataSize counts the terminator where there is one. Zeros fill the file
// from there to *dataOffset, where the data starts: 64 KiB into the file
// for large data, where a copy inside the kernel runs fastest, else at the
// next 16 bytes. The front's length and the offset depend on the title,
// lengthSize and largeData only, never on dataSize.
const int64_t LargeObjectData = 1 << 20;
const int ObjectFrontCapacity = 8192;
int ObjectFront(ObjectMachine machine, const char* title, bool constData, uint64_t dataSize, bool largeData,
                int lengthSize, unsigned char* front, int frontCapacity, int64_t* dataOffset);

// What follows the data, written into trailer (ObjectTrailerCapacity
// bytes); its length. TITLE_len, holding dataSize, at the next multiple of
// its size; and a COFF section must hold bytes, so an empty one gets 16 zeros.
const int ObjectTrailerCapacity = 16;
int ObjectTrailer(ObjectMachine machine, uint64_t dataSize, int lengthSize, unsigned char* trailer);

#endif
