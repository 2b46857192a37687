// SPDX-License-Identifier: MIT
#include "object_file.h"

#include <cstring>

const ObjectMachineDescription ObjectMachines[ObjectMachineCount] = {
    {ObjectX86_64Elf, "x86_64-elf", false, UINT64_MAX, 8, 8},
    {ObjectI386Elf, "i386-elf", false, UINT32_MAX, 4, 4},
    {ObjectAarch64Elf, "aarch64-elf", false, UINT64_MAX, 8, 8},
    {ObjectArmElf, "arm-elf", false, UINT32_MAX, 4, 4},
    {ObjectRiscv64Elf, "riscv64-elf", false, UINT64_MAX, 8, 8},
    {ObjectX86_64Coff, "x86_64-coff", false, UINT32_MAX, 8, 4},
    {ObjectI386Coff, "i386-coff", true, UINT32_MAX, 4, 4},
    {ObjectArm64Coff, "arm64-coff", false, UINT32_MAX, 8, 4},
    {ObjectX86_64MachO, "x86_64-macho", true, UINT64_MAX, 8, 8},
    {ObjectArm64MachO, "arm64-macho", true, UINT64_MAX, 8, 8},
};

const ObjectMachineDescription& DescriptionOf(ObjectMachine machine)
{
    return ObjectMachines[machine < ObjectMachineCount ? machine : 0];
}

const ObjectMachineDescription* FindObjectMachine(const char* name)
{
    for (const ObjectMachineDescription& description : ObjectMachines) {
        if (std::strcmp(description.name, name) == 0)
            return &description;
    }
    return nullptr;
}

bool HostObjectMachine(ObjectMachine* machine)
{
#if defined(_WIN32) && (defined(__x86_64__) || defined(_M_X64))
    *machine = ObjectX86_64Coff;
#elif defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
    *machine = ObjectI386Coff;
#elif defined(_WIN32) && (defined(__aarch64__) || defined(_M_ARM64))
    *machine = ObjectArm64Coff;
#elif defined(__APPLE__) && defined(__x86_64__)
    *machine = ObjectX86_64MachO;
#elif defined(__APPLE__) && defined(__aarch64__)
    *machine = ObjectArm64MachO;
#elif defined(__ELF__) && defined(__x86_64__) && !defined(__ILP32__)
    *machine = ObjectX86_64Elf;
#elif defined(__ELF__) && defined(__i386__)
    *machine = ObjectI386Elf;
#elif defined(__ELF__) && defined(__aarch64__) && !defined(__ILP32__)
    *machine = ObjectAarch64Elf;
#elif defined(__ELF__) && defined(__arm__) && defined(__ARMEL__) && defined(__ARM_EABI__)
    *machine = ObjectArmElf;
#elif defined(__ELF__) && defined(__riscv) && __riscv_xlen == 64 && defined(__riscv_float_abi_double)
    *machine = ObjectRiscv64Elf;
#else
    (void)machine;
    return false;
#endif
    return true;
}

namespace {

// The front is built in place, little-endian, field by field.
struct Front {
    unsigned char* bytes;
    int capacity;
    int length;
    bool overflow;
    int64_t dataOffset;  // where the data starts: the caller pads up to it
};

void Put(Front* front, uint64_t value, int size)
{
    if (front->length + size > front->capacity) {
        front->overflow = true;
        return;
    }
    for (int i = 0; i < size; ++i)
        front->bytes[front->length++] = static_cast<unsigned char>(value >> (8 * i));
}

void PutBytes(Front* front, const void* bytes, int size)
{
    if (front->length + size > front->capacity) {
        front->overflow = true;
        return;
    }
    std::memcpy(front->bytes + front->length, bytes, static_cast<size_t>(size));
    front->length += size;
}

// A fixed-width name field, padded with zeros (COFF and Mach-O).
void PutName(Front* front, const char* name, int width)
{
    char field[16] = {};
    size_t length = std::strlen(name);
    std::memcpy(field, name, length < sizeof field ? length : sizeof field);
    PutBytes(front, field, width);
}

void PadTo(Front* front, int offset)
{
    while (front->length < offset && !front->overflow)
        Put(front, 0, 1);
}

int Align(int offset, int alignment)
{
    return (offset + alignment - 1) / alignment * alignment;
}

const int DataAlignment = 16;

// The length variable sits after the data, at the next multiple of its
// size, in the data's own section.
uint64_t LengthOffset(uint64_t dataSize, int lengthSize)
{
    return lengthSize == 0 ? dataSize : (dataSize + lengthSize - 1) / lengthSize * lengthSize;
}

uint64_t SectionSize(uint64_t dataSize, int lengthSize)
{
    return LengthOffset(dataSize, lengthSize) + static_cast<uint64_t>(lengthSize);
}

// The symbols' names: TITLE, TITLE_End, TITLE_Size and, with a length
// variable, TITLE_len, each with the prefix the format gives C names,
// zero-ended one after the other, after the `lead` bytes that a string
// table starts with. Offsets of each in *at; their number in count.
struct Names {
    char text[4 * 1100 + 16];
    int length;
    int at[4];
    int count;
};

bool MakeNames(Names* names, const char* title, bool underscore, int lead, int count)
{
    static const char* const suffixes[4] = {"", "_End", "_Size", "_len"};
    size_t titleLength = std::strlen(title);
    if (titleLength > 1024)
        return false;
    names->length = lead;
    names->count = count;
    std::memset(names->text, 0, sizeof names->text);
    for (int i = 0; i < count; ++i) {
        names->at[i] = names->length;
        char* out = names->text + names->length;
        if (underscore)
            *out++ = '_';
        std::memcpy(out, title, titleLength);
        out += titleLength;
        size_t suffixLength = std::strlen(suffixes[i]);
        std::memcpy(out, suffixes[i], suffixLength + 1);
        names->length = static_cast<int>(out - names->text + suffixLength) + 1;
    }
    return true;
}

// ---- ELF ---------------------------------------------------------------
struct ElfMachine {
    bool is64;
    uint16_t machine;
    uint32_t flags;
};

ElfMachine ElfMachineOf(ObjectMachine machine)
{
    switch (machine) {
    case ObjectI386Elf:
        return {false, 3, 0};             // EM_386
    case ObjectAarch64Elf:
        return {true, 183, 0};            // EM_AARCH64
    case ObjectArmElf:
        return {false, 40, 0x05000000};   // EM_ARM, EF_ARM_EABI_VER5; no float ABI flag
    case ObjectRiscv64Elf:
        return {true, 243, 0x0005};       // EM_RISCV, EF_RISCV_RVC | EF_RISCV_FLOAT_ABI_DOUBLE
    default:
        return {true, 62, 0};             // EM_X86_64
    }
}

// Sections: 0 none, 1 the data, 2 .note.GNU-stack (no executable stack),
// 3 .symtab, 4 .strtab, 5 .shstrtab. Symbols: 0 none, 1 the data's section
// (local), 2 TITLE, 3 TITLE_End, 4 TITLE_Size, 5 TITLE_len where asked for.
void WriteElf(Front* front, ObjectMachine machine, const Names& names, bool constData, uint64_t dataSize,
              int dataAlignment, int lengthSize)
{
    const int symbolCount = 2 + names.count;
    const ElfMachine elf = ElfMachineOf(machine);
    const int headerSize = elf.is64 ? 64 : 52;
    const int sectionSize = elf.is64 ? 64 : 40;
    const int symbolSize = elf.is64 ? 24 : 16;
    const int word = elf.is64 ? 8 : 4;
    const char sectionNames[] = "\0.rodata\0.data\0.note.GNU-stack\0.symtab\0.strtab\0.shstrtab";
    const int sectionNamesSize = sizeof sectionNames;
    const int dataName = constData ? 1 : 9, stackName = 15, symtabName = 31, strtabName = 39, shstrtabName = 47;

    const int sectionsAt = headerSize;
    const int symbolsAt = sectionsAt + 6 * sectionSize;
    const int stringsAt = symbolsAt + symbolCount * symbolSize;
    const int sectionNamesAt = stringsAt + names.length;
    const int dataAt = Align(sectionNamesAt + sectionNamesSize, dataAlignment);

    // The file's header.
    const unsigned char identity[16] = {0x7F, 'E', 'L', 'F', static_cast<unsigned char>(elf.is64 ? 2 : 1), 1, 1};
    PutBytes(front, identity, 16);
    Put(front, 1, 2);             // ET_REL
    Put(front, elf.machine, 2);
    Put(front, 1, 4);             // EV_CURRENT
    Put(front, 0, word);          // entry
    Put(front, 0, word);          // program headers: none
    Put(front, static_cast<uint64_t>(sectionsAt), word);
    Put(front, elf.flags, 4);
    Put(front, static_cast<uint64_t>(headerSize), 2);
    Put(front, 0, 2);             // program header size
    Put(front, 0, 2);             // program headers
    Put(front, static_cast<uint64_t>(sectionSize), 2);
    Put(front, 6, 2);
    Put(front, 5, 2);             // the section names' section

    struct Section {
        int name;
        uint32_t type;
        uint64_t flags;
        uint64_t offset, size;
        uint32_t link, info;
        uint64_t alignment, entrySize;
    };
    const uint64_t alloc = 2, write = 1;
    const Section sections[6] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {dataName, 1, constData ? alloc : alloc | write, static_cast<uint64_t>(dataAt),
         SectionSize(dataSize, lengthSize), 0, 0, DataAlignment, 0},
        {stackName, 1, 0, static_cast<uint64_t>(dataAt), 0, 0, 0, 1, 0},
        {symtabName, 2, 0, static_cast<uint64_t>(symbolsAt), static_cast<uint64_t>(symbolCount * symbolSize), 4, 2,
         static_cast<uint64_t>(word), static_cast<uint64_t>(symbolSize)},
        {strtabName, 3, 0, static_cast<uint64_t>(stringsAt), static_cast<uint64_t>(names.length), 0, 0, 1, 0},
        {shstrtabName, 3, 0, static_cast<uint64_t>(sectionNamesAt), static_cast<uint64_t>(sectionNamesSize), 0,
         0, 1, 0},
    };
    for (const Section& section : sections) {
        Put(front, static_cast<uint64_t>(section.name), 4);
        Put(front, section.type, 4);
        Put(front, section.flags, word);
        Put(front, 0, word);  // address
        Put(front, section.offset, word);
        Put(front, section.size, word);
        Put(front, section.link, 4);
        Put(front, section.info, 4);
        Put(front, section.alignment, word);
        Put(front, section.entrySize, word);
    }

    struct Symbol {
        int name;
        uint64_t value, size;
        unsigned char info;    // binding << 4 | type
        uint16_t section;
    };
    const unsigned char globalObject = 1 << 4 | 1, globalNoType = 1 << 4, localSection = 3;
    const Symbol symbols[6] = {
        {0, 0, 0, 0, 0},
        {0, 0, 0, localSection, 1},
        {names.at[0], 0, dataSize, globalObject, 1},
        {names.at[1], dataSize, 0, globalNoType, 1},
        {names.at[2], dataSize, 0, globalNoType, 0xFFF1},  // SHN_ABS
        {names.at[3], LengthOffset(dataSize, lengthSize), static_cast<uint64_t>(lengthSize), globalObject, 1},
    };
    for (int i = 0; i < symbolCount; ++i) {
        const Symbol& symbol = symbols[i];
        Put(front, static_cast<uint64_t>(symbol.name), 4);
        if (elf.is64) {
            Put(front, symbol.info, 1);
            Put(front, 0, 1);  // default visibility
            Put(front, symbol.section, 2);
            Put(front, symbol.value, 8);
            Put(front, symbol.size, 8);
        } else {
            Put(front, symbol.value, 4);
            Put(front, symbol.size, 4);
            Put(front, symbol.info, 1);
            Put(front, 0, 1);
            Put(front, symbol.section, 2);
        }
    }
    PutBytes(front, names.text, names.length);
    PutBytes(front, sectionNames, sectionNamesSize);
    front->dataOffset = dataAt;
}

// ---- COFF --------------------------------------------------------------
// One section; symbols: @feat.00 (i386 only), TITLE, TITLE_End, TITLE_Size,
// TITLE_len where asked for. The string table (names over eight bytes)
// follows the symbols.
void WriteCoff(Front* front, ObjectMachine machine, const Names& names, bool constData, uint64_t dataSize,
               int dataAlignment, int lengthSize)
{
    const bool safeSeh = machine == ObjectI386Coff;
    const uint16_t coffMachine = machine == ObjectI386Coff ? 0x14C : machine == ObjectArm64Coff ? 0xAA64 : 0x8664;
    const int symbolCount = (safeSeh ? 1 : 0) + names.count;
    const uint64_t sectionSize = SectionSize(dataSize, lengthSize);
    const int symbolsAt = 20 + 40;
    const int stringsAt = symbolsAt + 18 * symbolCount;
    // The names with a 4-byte size in front; Names left room for it.
    const int stringsSize = names.length;
    const int dataAt = Align(stringsAt + stringsSize, dataAlignment);

    Put(front, coffMachine, 2);
    Put(front, 1, 2);                      // sections
    Put(front, 0, 4);                      // no time stamp: the same input gives the same bytes
    Put(front, static_cast<uint64_t>(symbolsAt), 4);
    Put(front, static_cast<uint64_t>(symbolCount), 4);
    Put(front, 0, 2);                      // no optional header
    Put(front, 0, 2);                      // characteristics

    const uint32_t initializedData = 0x40, align16 = 0x00500000, read = 0x40000000, write = 0x80000000;
    PutName(front, constData ? ".rdata" : ".data", 8);
    Put(front, 0, 4);                      // virtual size
    Put(front, 0, 4);                      // virtual address
    // lld-link drops a section with no bytes, and the symbols in it with it:
    // an empty one holds 16 zero bytes all the same (ObjectTrailer).
    Put(front, sectionSize > 0 ? sectionSize : DataAlignment, 4);
    Put(front, static_cast<uint64_t>(dataAt), 4);
    Put(front, 0, 4);                      // relocations
    Put(front, 0, 4);                      // line numbers
    Put(front, 0, 2);
    Put(front, 0, 2);
    Put(front, initializedData | align16 | read | (constData ? 0 : write), 4);

    const int16_t absolute = -1;
    const unsigned char external = 2, staticClass = 3;
    if (safeSeh) {
        PutName(front, "@feat.00", 8);
        Put(front, 1, 4);                  // the object is safe for SafeSEH (it has no handlers)
        Put(front, static_cast<uint16_t>(absolute), 2);
        Put(front, 0, 2);
        Put(front, staticClass, 1);
        Put(front, 0, 1);
    }
    const uint64_t values[4] = {0, dataSize, dataSize, LengthOffset(dataSize, lengthSize)};
    for (int i = 0; i < names.count; ++i) {
        const char* name = names.text + names.at[i];
        if (std::strlen(name) <= 8) {
            PutName(front, name, 8);
        } else {
            Put(front, 0, 4);
            Put(front, static_cast<uint64_t>(names.at[i]), 4);
        }
        Put(front, values[i], 4);
        Put(front, i == 2 ? static_cast<uint16_t>(absolute) : 1, 2);
        Put(front, 0, 2);                  // type: not a function
        Put(front, external, 1);
        Put(front, 0, 1);
    }
    Put(front, static_cast<uint64_t>(stringsSize), 4);
    PutBytes(front, names.text + 4, stringsSize - 4);
    front->dataOffset = dataAt;
}

// ---- Mach-O ------------------------------------------------------------
// Load commands: one segment with one section, the build version that
// ld64-style linkers expect, the symbol table and its dynamic counterpart.
void WriteMachO(Front* front, ObjectMachine machine, const Names& names, bool constData, uint64_t dataSize,
                int dataAlignment, int lengthSize)
{
    const bool arm64 = machine == ObjectArm64MachO;
    const uint64_t sectionSize = SectionSize(dataSize, lengthSize);
    const int segmentCommandSize = 72 + 80;
    const int commandsSize = segmentCommandSize + 24 + 24 + 80;
    const int symbolsAt = 32 + commandsSize;
    const int stringsAt = symbolsAt + names.count * 16;
    const int stringsSize = Align(names.length, 8);
    const int dataAt = Align(stringsAt + stringsSize, dataAlignment);

    Put(front, 0xFEEDFACF, 4);                       // 64-bit Mach-O
    Put(front, arm64 ? 0x0100000C : 0x01000007, 4);  // CPU_TYPE_ARM64 / CPU_TYPE_X86_64
    Put(front, arm64 ? 0 : 3, 4);                    // CPU_SUBTYPE_ARM64_ALL / CPU_SUBTYPE_X86_64_ALL
    Put(front, 1, 4);                                // MH_OBJECT
    Put(front, 4, 4);                                // load commands
    Put(front, static_cast<uint64_t>(commandsSize), 4);
    Put(front, 0, 4);                                // flags: not split at symbols, so TITLE_End stays put
    Put(front, 0, 4);

    Put(front, 0x19, 4);                             // LC_SEGMENT_64
    Put(front, static_cast<uint64_t>(segmentCommandSize), 4);
    PutName(front, "", 16);
    Put(front, 0, 8);                                // address
    Put(front, sectionSize, 8);
    Put(front, static_cast<uint64_t>(dataAt), 8);
    Put(front, sectionSize, 8);
    Put(front, 7, 4);                                // maximum protection
    Put(front, 7, 4);
    Put(front, 1, 4);                                // sections
    Put(front, 0, 4);
    PutName(front, constData ? "__const" : "__data", 16);
    PutName(front, constData ? "__TEXT" : "__DATA", 16);
    Put(front, 0, 8);                                // address
    Put(front, sectionSize, 8);
    Put(front, static_cast<uint64_t>(dataAt), 4);
    Put(front, 4, 4);                                // alignment 2^4
    Put(front, 0, 4);                                // relocations
    Put(front, 0, 4);
    Put(front, 0, 4);                                // S_REGULAR
    Put(front, 0, 4);
    Put(front, 0, 4);
    Put(front, 0, 4);

    Put(front, 0x32, 4);                             // LC_BUILD_VERSION
    Put(front, 24, 4);
    Put(front, 1, 4);                                // macOS
    Put(front, arm64 ? 0x000B0000 : 0x000A0900, 4);  // the oldest each runs: 11.0, 10.9
    Put(front, 0, 4);                                // SDK
    Put(front, 0, 4);                                // tools

    Put(front, 0x2, 4);                              // LC_SYMTAB
    Put(front, 24, 4);
    Put(front, static_cast<uint64_t>(symbolsAt), 4);
    Put(front, static_cast<uint64_t>(names.count), 4);
    Put(front, static_cast<uint64_t>(stringsAt), 4);
    Put(front, static_cast<uint64_t>(stringsSize), 4);

    Put(front, 0xB, 4);                              // LC_DYSYMTAB
    Put(front, 80, 4);
    Put(front, 0, 4);                                // local symbols: none
    Put(front, 0, 4);
    Put(front, 0, 4);                                // defined external symbols: all of them
    Put(front, static_cast<uint64_t>(names.count), 4);
    Put(front, static_cast<uint64_t>(names.count), 4);  // undefined: none
    Put(front, 0, 4);
    for (int i = 0; i < 12; ++i)
        Put(front, 0, 4);

    // Sorted by name, as the dynamic symbol table wants: "_T" < "_T_End" < "_T_Size" < "_T_len".
    const unsigned char inSection = 0x0E | 1, absolute = 0x02 | 1;  // N_SECT / N_ABS, with N_EXT
    const uint64_t values[4] = {0, dataSize, dataSize, LengthOffset(dataSize, lengthSize)};
    for (int i = 0; i < names.count; ++i) {
        Put(front, static_cast<uint64_t>(names.at[i]), 4);
        Put(front, i == 2 ? absolute : inSection, 1);
        Put(front, i == 2 ? 0 : 1, 1);
        Put(front, 0, 2);
        Put(front, values[i], 8);
    }
    PutBytes(front, names.text, names.length);
    PadTo(front, stringsAt + stringsSize);
    front->dataOffset = dataAt;
}

}  // namespace

int ObjectFront(ObjectMachine machine, const char* title, bool constData, uint64_t dataSize, bool largeData,
                int lengthSize, unsigned char* front, int frontCapacity, int64_t* dataOffset)
{
    const ObjectMachineDescription& description = DescriptionOf(machine);
    const bool coff = machine == ObjectX86_64Coff || machine == ObjectI386Coff || machine == ObjectArm64Coff;
    const bool machO = machine == ObjectX86_64MachO || machine == ObjectArm64MachO;
    // ELF's and Mach-O's string tables start with an empty name; COFF's
    // with its own size.
    Names names;
    if (!MakeNames(&names, title, description.underscore, coff ? 4 : 1, lengthSize > 0 ? 4 : 3))
        return 0;
    Front out = {front, frontCapacity, 0, false, 0};
    const int alignment = largeData ? 65536 : DataAlignment;
    if (coff)
        WriteCoff(&out, machine, names, constData, dataSize, alignment, lengthSize);
    else if (machO)
        WriteMachO(&out, machine, names, constData, dataSize, alignment, lengthSize);
    else
        WriteElf(&out, machine, names, constData, dataSize, alignment, lengthSize);
    *dataOffset = out.dataOffset;
    return out.overflow ? 0 : out.length;
}

int ObjectTrailer(ObjectMachine machine, uint64_t dataSize, int lengthSize, unsigned char* trailer)
{
    const bool coff = machine == ObjectX86_64Coff || machine == ObjectI386Coff || machine == ObjectArm64Coff;
    std::memset(trailer, 0, ObjectTrailerCapacity);
    if (coff && SectionSize(dataSize, lengthSize) == 0)
        return DataAlignment;
    Front out = {trailer, ObjectTrailerCapacity, static_cast<int>(LengthOffset(dataSize, lengthSize) - dataSize),
                 false, 0};
    if (lengthSize > 0)
        Put(&out, dataSize, lengthSize);
    return out.length;
}
