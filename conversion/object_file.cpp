// SPDX-License-Identifier: MIT
#include "object_file.h"

#include <cstring>

namespace {

// The formats' numbers, by the names the formats give them.
const uint32_t EM_386 = 3, EM_ARM = 40, EM_X86_64 = 62, EM_AARCH64 = 183, EM_RISCV = 243;
const uint32_t EF_ARM_EABI_VER5 = 0x05000000;  // no float ABI flag: hard- and soft-float programs take it
// The three riscv64 rows differ only in which of these they put in the ELF header's flags, so each
// object states the float ABI of the programs it is meant to join.
const uint32_t EF_RISCV_FLOAT_ABI_SOFT = 0, EF_RISCV_FLOAT_ABI_SINGLE = 2, EF_RISCV_FLOAT_ABI_DOUBLE = 4;
// Property types for the .note.gnu.property note that WriteElf adds where a row's hardening
// property is non-zero; only the x86_64, i386, x32 and aarch64 ELF rows have one.
const uint32_t GNU_PROPERTY_X86_FEATURE_1_AND = 0xC0000002, GNU_PROPERTY_AARCH64_FEATURE_1_AND = 0xC0000000;
// Written as the property's 4 bytes of data: both low bits set, claiming both hardening features,
// which an object holding no code cannot break.
const uint32_t X86_FEATURE_1_IBT_SHSTK = 3, AARCH64_FEATURE_1_BTI_PAC = 3;
// WriteElf adds this to the data section's flags only when the contents ask for large data; only
// the x86_64-elf row carries it, so elsewhere large data keeps the usual section name and flags.
const uint32_t SHF_X86_64_LARGE = 0x10000000;
// Written as the first field of the COFF file header.
const uint32_t IMAGE_FILE_MACHINE_I386 = 0x14C, IMAGE_FILE_MACHINE_AMD64 = 0x8664, IMAGE_FILE_MACHINE_ARM64 = 0xAA64;
// @feat.00: 1 safe for SafeSEH (no handlers), 0x800 safe for /guard:cf (no
// address-taken functions): true of data.
const uint32_t FEAT_SAFESEH = 0x1, FEAT_GUARD_CF = 0x800;
// Mach-O header's cputype; the subtype on the next line travels in the row's flags column, which
// WriteMachO writes as the CPU subtype.
const uint32_t CPU_TYPE_X86_64 = 0x01000007, CPU_TYPE_ARM64 = 0x0100000C;
const uint32_t CPU_SUBTYPE_X86_64_ALL = 3, CPU_SUBTYPE_ARM64_ALL = 0;
// Written with the row's oldest system into LC_BUILD_VERSION; simulator and Catalyst targets each
// have a platform of their own, so one CPU type appears under several platforms.
const uint32_t PLATFORM_MACOS = 1, PLATFORM_IOS = 2, PLATFORM_TVOS = 3, PLATFORM_MACCATALYST = 6,
               PLATFORM_IOSSIMULATOR = 7, PLATFORM_TVOSSIMULATOR = 8, PLATFORM_WATCHOSSIMULATOR = 9, PLATFORM_XROS = 11,
               PLATFORM_XROSSIMULATOR = 12;

// Packs a version as the build version command holds it: major in the upper 16 bits, minor in the
// next 8, patch zero. Version(10, 4) is 10 << 16 | 4 << 8 = 655360 + 1024 = 656384.
constexpr uint32_t Version(uint32_t major, uint32_t minor)
{
    return major << 16 | minor << 8;
}

// The largest-file column: Up32 for the 32-bit ELF rows and every COFF row, Up64 for the 64-bit
// ELF rows and every Mach-O row.
const uint64_t Up32 = UINT32_MAX, Up64 = UINT64_MAX;

}  // namespace

// The oldest version of each Apple system that runs the machine: no
// linker warns that the object is newer than the program it joins.
const ObjectMachineDescription ObjectMachines[ObjectMachineCount] = {
    // machine, name, format, cpu, flags (ELF) or subtype (Mach-O), platform, oldest system,
    // hardening property and bits, large section flag, underscore, largest file, sizeof (size_t), sizeof (long)
    {ObjectX86_64Elf, "x86_64-elf", FormatElf64, EM_X86_64, 0, 0, 0,
     GNU_PROPERTY_X86_FEATURE_1_AND, X86_FEATURE_1_IBT_SHSTK, SHF_X86_64_LARGE, false, Up64, 8, 8},
    {ObjectI386Elf, "i386-elf", FormatElf32, EM_386, 0, 0, 0,
     GNU_PROPERTY_X86_FEATURE_1_AND, X86_FEATURE_1_IBT_SHSTK, 0, false, Up32, 4, 4},
    {ObjectX32Elf, "x32-elf", FormatElf32, EM_X86_64, 0, 0, 0,
     GNU_PROPERTY_X86_FEATURE_1_AND, X86_FEATURE_1_IBT_SHSTK, 0, false, Up32, 4, 4},
    {ObjectAarch64Elf, "aarch64-elf", FormatElf64, EM_AARCH64, 0, 0, 0,
     GNU_PROPERTY_AARCH64_FEATURE_1_AND, AARCH64_FEATURE_1_BTI_PAC, 0, false, Up64, 8, 8},
    {ObjectArmElf, "arm-elf", FormatElf32, EM_ARM, EF_ARM_EABI_VER5, 0, 0,
     0, 0, 0, false, Up32, 4, 4},
    {ObjectRiscv64Elf, "riscv64-elf", FormatElf64, EM_RISCV, EF_RISCV_FLOAT_ABI_DOUBLE, 0, 0,
     0, 0, 0, false, Up64, 8, 8},
    {ObjectRiscv64Lp64fElf, "riscv64-lp64f-elf", FormatElf64, EM_RISCV, EF_RISCV_FLOAT_ABI_SINGLE, 0, 0,
     0, 0, 0, false, Up64, 8, 8},
    {ObjectRiscv64Lp64Elf, "riscv64-lp64-elf", FormatElf64, EM_RISCV, EF_RISCV_FLOAT_ABI_SOFT, 0, 0,
     0, 0, 0, false, Up64, 8, 8},
    {ObjectX86_64Coff, "x86_64-coff", FormatCoff, IMAGE_FILE_MACHINE_AMD64, 0, 0, 0,
     0, FEAT_GUARD_CF, 0, false, Up32, 8, 4},
    {ObjectI386Coff, "i386-coff", FormatCoff, IMAGE_FILE_MACHINE_I386, 0, 0, 0,
     0, FEAT_SAFESEH | FEAT_GUARD_CF, 0, true, Up32, 4, 4},
    {ObjectArm64Coff, "arm64-coff", FormatCoff, IMAGE_FILE_MACHINE_ARM64, 0, 0, 0,
     0, FEAT_GUARD_CF, 0, false, Up32, 8, 4},
    {ObjectX86_64MachO, "x86_64-macho", FormatMachO, CPU_TYPE_X86_64, CPU_SUBTYPE_X86_64_ALL, PLATFORM_MACOS, Version(10, 4),
     0, 0, 0, true, Up64, 8, 8},
    {ObjectArm64MachO, "arm64-macho", FormatMachO, CPU_TYPE_ARM64, CPU_SUBTYPE_ARM64_ALL, PLATFORM_MACOS, Version(11, 0),
     0, 0, 0, true, Up64, 8, 8},
    {ObjectArm64Ios, "arm64-ios", FormatMachO, CPU_TYPE_ARM64, CPU_SUBTYPE_ARM64_ALL, PLATFORM_IOS, Version(7, 0),
     0, 0, 0, true, Up64, 8, 8},
    {ObjectArm64IosSimulator, "arm64-ios-simulator", FormatMachO, CPU_TYPE_ARM64, CPU_SUBTYPE_ARM64_ALL, PLATFORM_IOSSIMULATOR, Version(14, 0),
     0, 0, 0, true, Up64, 8, 8},
    {ObjectX86_64IosSimulator, "x86_64-ios-simulator", FormatMachO, CPU_TYPE_X86_64, CPU_SUBTYPE_X86_64_ALL, PLATFORM_IOSSIMULATOR, Version(7, 0),
     0, 0, 0, true, Up64, 8, 8},
    {ObjectArm64MacCatalyst, "arm64-maccatalyst", FormatMachO, CPU_TYPE_ARM64, CPU_SUBTYPE_ARM64_ALL, PLATFORM_MACCATALYST, Version(14, 0),
     0, 0, 0, true, Up64, 8, 8},
    {ObjectX86_64MacCatalyst, "x86_64-maccatalyst", FormatMachO, CPU_TYPE_X86_64, CPU_SUBTYPE_X86_64_ALL, PLATFORM_MACCATALYST, Version(13, 1),
     0, 0, 0, true, Up64, 8, 8},
    {ObjectArm64Tvos, "arm64-tvos", FormatMachO, CPU_TYPE_ARM64, CPU_SUBTYPE_ARM64_ALL, PLATFORM_TVOS, Version(9, 0),
     0, 0, 0, true, Up64, 8, 8},
    {ObjectArm64TvosSimulator, "arm64-tvos-simulator", FormatMachO, CPU_TYPE_ARM64, CPU_SUBTYPE_ARM64_ALL, PLATFORM_TVOSSIMULATOR, Version(14, 0),
     0, 0, 0, true, Up64, 8, 8},
    {ObjectX86_64TvosSimulator, "x86_64-tvos-simulator", FormatMachO, CPU_TYPE_X86_64, CPU_SUBTYPE_X86_64_ALL, PLATFORM_TVOSSIMULATOR, Version(9, 0),
     0, 0, 0, true, Up64, 8, 8},
    {ObjectArm64WatchosSimulator, "arm64-watchos-simulator", FormatMachO, CPU_TYPE_ARM64, CPU_SUBTYPE_ARM64_ALL, PLATFORM_WATCHOSSIMULATOR, Version(7, 0),
     0, 0, 0, true, Up64, 8, 8},
    {ObjectX86_64WatchosSimulator, "x86_64-watchos-simulator", FormatMachO, CPU_TYPE_X86_64, CPU_SUBTYPE_X86_64_ALL, PLATFORM_WATCHOSSIMULATOR, Version(2, 0),
     0, 0, 0, true, Up64, 8, 8},
    {ObjectArm64Xros, "arm64-xros", FormatMachO, CPU_TYPE_ARM64, CPU_SUBTYPE_ARM64_ALL, PLATFORM_XROS, Version(1, 0),
     0, 0, 0, true, Up64, 8, 8},
    {ObjectArm64XrosSimulator, "arm64-xros-simulator", FormatMachO, CPU_TYPE_ARM64, CPU_SUBTYPE_ARM64_ALL, PLATFORM_XROSSIMULATOR, Version(1, 0),
     0, 0, 0, true, Up64, 8, 8},
};

// Indexes the table directly by the enum value, so each entry must sit at the index of its own
// machine; a value at or past ObjectMachineCount falls back to entry 0, x86_64-elf, instead of
// reading past the table.
const ObjectMachineDescription& DescriptionOf(ObjectMachine machine)
{
    return ObjectMachines[machine < ObjectMachineCount ? machine : 0];
}

// Linear search by exact, case-sensitive name; returns a pointer into the static table, valid for
// the whole program, or nullptr when no row has that name.
const ObjectMachineDescription* FindObjectMachine(const char* name)
{
    for (const ObjectMachineDescription& description : ObjectMachines) {
        if (std::strcmp(description.name, name) == 0)
            return &description;
    }
    return nullptr;
}

// Picks at compile time the machine this program itself was built for: Windows first, then macOS,
// then ELF. The x32 test must come before plain x86_64 because an x32 compiler also defines
// __x86_64__, and the RISC-V tests pick the row whose float ABI matches the compiler's.
bool HostObjectMachine(ObjectMachine* machine)
{
#if defined(_WIN32) && (defined(__x86_64__) || defined(_M_X64))
    *machine = ObjectX86_64Coff;
#elif defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
    *machine = ObjectI386Coff;
#elif defined(_WIN32) && (defined(__aarch64__) || defined(_M_ARM64))
    *machine = ObjectArm64Coff;
#elif defined(__APPLE__) && defined(__ENVIRONMENT_MAC_OS_X_VERSION_MIN_REQUIRED__) && defined(__x86_64__)
    *machine = ObjectX86_64MachO;
#elif defined(__APPLE__) && defined(__ENVIRONMENT_MAC_OS_X_VERSION_MIN_REQUIRED__) && defined(__aarch64__)
    *machine = ObjectArm64MachO;
#elif defined(__ELF__) && defined(__x86_64__) && defined(__ILP32__)
    *machine = ObjectX32Elf;
#elif defined(__ELF__) && defined(__x86_64__)
    *machine = ObjectX86_64Elf;
#elif defined(__ELF__) && defined(__i386__)
    *machine = ObjectI386Elf;
#elif defined(__ELF__) && defined(__aarch64__) && !defined(__ILP32__)
    *machine = ObjectAarch64Elf;
#elif defined(__ELF__) && defined(__arm__) && defined(__ARMEL__) && defined(__ARM_EABI__)
    *machine = ObjectArmElf;
#elif defined(__ELF__) && defined(__riscv) && __riscv_xlen == 64 && defined(__riscv_float_abi_double)
    *machine = ObjectRiscv64Elf;
#elif defined(__ELF__) && defined(__riscv) && __riscv_xlen == 64 && defined(__riscv_float_abi_single)
    *machine = ObjectRiscv64Lp64fElf;
#elif defined(__ELF__) && defined(__riscv) && __riscv_xlen == 64 && defined(__riscv_float_abi_soft)
    *machine = ObjectRiscv64Lp64Elf;
#else
    (void)machine;
    // On any other target *machine is left unchanged and the caller gets false.
    return false;
#endif
    return true;
}

namespace {

// The front is built in place, little-endian, field by field.
struct Front {
    // The caller's buffer; Front writes into it but never allocates or frees it.
    unsigned char* bytes;
    // Bytes available in bytes; nothing is written at or past this.
    int capacity;
    // Bytes written so far, and the offset the next Put or PutBytes writes at.
    int length;
    // Set by the first write that does not fit and never cleared; ObjectFront then returns 0 so a
    // partial front is never used.
    bool overflow;
    int64_t dataOffset;  // where the data starts: the caller pads up to it
};

// Writes the low `size` bytes of value, least significant first: Put(front, 0x1234, 2) appends
// 0x34 then 0x12. A write that would pass capacity writes nothing and sets overflow, so length
// stays at the last good offset.
void Put(Front* front, uint64_t value, int size)
{
    if (front->length + size > front->capacity) {
        front->overflow = true;
        return;
    }
    for (int i = 0; i < size; ++i)
        front->bytes[front->length++] = static_cast<unsigned char>(value >> (8 * i));
}

// Copies size raw bytes unchanged, with the same all-or-nothing rule as Put.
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
    // A zeroed 16-byte buffer: a name shorter than width arrives padded with zeros, and a longer
    // one is cut to width, since only width bytes are written; width must not exceed 16.
    char field[16] = {};
    size_t length = std::strlen(name);
    std::memcpy(field, name, length < sizeof field ? length : sizeof field);
    PutBytes(front, field, width);
}

void PadTo(Front* front, int offset)
{
    // The overflow test ends the loop: after a failed Put the length stops growing, and without
    // the test the loop would never finish.
    while (front->length < offset && !front->overflow)
        Put(front, 0, 1);
}

// Rounds offset up to a multiple of alignment, which must be positive: Align(70, 16) = 85 / 16 *
// 16 = 80, and an aligned offset stays as it is.
int Align(int offset, int alignment)
{
    return (offset + alignment - 1) / alignment * alignment;
}

// The ELF data section's declared alignment, the filler size of an empty COFF section, and the
// data's file alignment unless the contents ask for large data.
const int DataAlignment = 16;

// The length variable sits after the data, at the next multiple of its
// size, in the data's own section.
uint64_t LengthOffset(uint64_t dataSize, int lengthSize)
{
    // Rounds dataSize up to a multiple of lengthSize; with no length variable (0) nothing follows
    // the data. 10 bytes of data with a 4-byte length give 12, with an 8-byte length 16.
    return lengthSize == 0 ? dataSize : (dataSize + lengthSize - 1) / lengthSize * lengthSize;
}

uint64_t SectionSize(uint64_t dataSize, int lengthSize)
{
    // The data, the padding before the length variable, and the length itself: 10 bytes with a
    // 4-byte length give 12 + 4 = 16; with no length, just 10.
    return LengthOffset(dataSize, lengthSize) + static_cast<uint64_t>(lengthSize);
}

// The symbols' names: TITLE, TITLE_End, TITLE_Size and, with a length
// variable, TITLE_len, each with the prefix the format gives C names,
// zero-ended one after the other, after the `lead` bytes that a string
// table starts with. Offsets of each in *at; their number in count.
struct Names {
    // Room for four names of at most 1 + 1024 + 5 + 1 bytes (underscore, title, longest suffix,
    // zero), 4124 bytes, plus the lead.
    char text[4 * 1100 + 16];
    // Bytes used, lead included: the string table's whole size.
    int length;
    // Offset of each name from the start of text, lead included, which is how all three formats'
    // symbols refer to their names.
    int at[4];
    // How many names were made, 1, 3 or 4, always from the front of suffixes.
    int count;
};

// Fails only on a title over 1024 bytes, the bound that keeps four names inside text. Zeroing text
// first leaves the lead bytes zero. Title "T", no underscore, lead 1 and count 3 give "T" at 1,
// "T_End" at 3, "T_Size" at 9, and length 16.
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
        // Copies the suffix with its terminating zero, so each name is ended even though the next
        // one starts right after it.
        std::memcpy(out, suffixes[i], suffixLength + 1);
        // Moves past the suffix and its zero; out already stands after the underscore and title.
        names->length = static_cast<int>(out - names->text + suffixLength) + 1;
    }
    return true;
}

// A table of zero-ended names, as ELF's section names: each name's offset
// is where it was added.
struct StringTable {
    // Holds ELF's section names: at most 71 bytes, counting the leading empty name and ".lrodata",
    // the longest data section name.
    char text[128];
    int length;
};

int AddString(StringTable* table, const char* name)
{
    // Names are appended, never shared, and the offset returned is where this one starts; length
    // must start at 1 so that offset 0 is the empty name.
    int at = table->length;
    size_t length = std::strlen(name) + 1;
    std::memcpy(table->text + at, name, length);
    table->length += static_cast<int>(length);
    return at;
}

// ---- ELF ---------------------------------------------------------------
// Sections: 0 none, 1 the data, 2 .note.GNU-stack (no executable stack),
// 3 .symtab, 4 .strtab, 5 .shstrtab, and 6 .note.gnu.property where the
// machine has a hardening property. Symbols: 0 none, 1 the data's section
// (local), 2 TITLE, 3 TITLE_End, 4 TITLE_Size, 5 TITLE_len where asked for.
void WriteElf(Front* front, const ObjectMachineDescription& machine, const Names& names,
              const ObjectContents& contents, uint64_t dataSize, int dataAlignment)
{
    const bool constData = contents.constData;
    const int lengthSize = contents.lengthSize;
    const bool is64 = machine.format == FormatElf64;
    const int headerSize = is64 ? 64 : 52;
    const int sectionSize = is64 ? 64 : 40;
    const int symbolSize = is64 ? 24 : 16;
    const int word = is64 ? 8 : 4;
    // The null symbol and the local section symbol come first, then one global per name: 3 to 6
    // symbols.
    const int symbolCount = 2 + names.count;
    const bool property = machine.hardeningProperty != 0;
    // Sections 0 to 5 always exist; the note is section 6 only where the row has a hardening
    // property.
    const int sectionCount = property ? 7 : 6;
    // The property note: its header, "GNU", one property of 4 bytes, padded to a word.
    const uint32_t NT_GNU_PROPERTY_TYPE_0 = 5;
    // Property type, data size and 4 bytes of data make 12 bytes, padded to the word: 16 in ELF64,
    // 12 in ELF32. With the 12-byte note header and "GNU", the note is 32 or 28 bytes.
    const int propertySize = Align(8 + 4, word);
    const int noteSize = property ? 12 + 4 + propertySize : 0;

    // Large data goes where the psABI puts it, beyond the reach that the
    // small code model assumes, so that a program of the medium model can
    // link more than 2 GiB of it.
    const bool large = contents.largeData && machine.largeSectionFlag != 0;
    // Offset 0 holds the empty name, so the table starts at length 1.
    StringTable sectionNames = {{0}, 1};
    const int dataName = AddString(&sectionNames, large ? (constData ? ".lrodata" : ".ldata")
                                                        : (constData ? ".rodata" : ".data"));
    const int stackName = AddString(&sectionNames, ".note.GNU-stack");
    const int symtabName = AddString(&sectionNames, ".symtab");
    const int strtabName = AddString(&sectionNames, ".strtab");
    const int shstrtabName = AddString(&sectionNames, ".shstrtab");
    const int propertyName = AddString(&sectionNames, ".note.gnu.property");

    // File order: header, section headers, symbols, symbol names, section names, the note at the
    // next word, then the data. For x86_64, title "T", three names: sections at 64, symbols at
    // 512, names at 632, section names at 648, note at 720, data at 752.
    const int sectionsAt = headerSize;
    const int symbolsAt = sectionsAt + sectionCount * sectionSize;
    const int stringsAt = symbolsAt + symbolCount * symbolSize;
    const int sectionNamesAt = stringsAt + names.length;
    const int noteAt = Align(sectionNamesAt + sectionNames.length, word);
    const int dataAt = Align(noteAt + noteSize, dataAlignment);

    const uint32_t ET_REL = 1, EV_CURRENT = 1;
    // The magic, the class (2 for 64-bit, 1 for 32-bit), little-endian data and version 1; the
    // remaining bytes stay zero.
    const unsigned char identity[16] = {0x7F, 'E', 'L', 'F', static_cast<unsigned char>(is64 ? 2 : 1), 1, 1};
    PutBytes(front, identity, 16);
    // A relocatable object, joined into a program by the linker, hence no entry point and no
    // program headers.
    Put(front, ET_REL, 2);
    Put(front, machine.cpu, 2);
    Put(front, EV_CURRENT, 4);
    Put(front, 0, word);          // entry
    Put(front, 0, word);          // program headers: none
    Put(front, static_cast<uint64_t>(sectionsAt), word);
    Put(front, machine.flags, 4);
    Put(front, static_cast<uint64_t>(headerSize), 2);
    Put(front, 0, 2);             // program header size
    Put(front, 0, 2);             // program headers
    Put(front, static_cast<uint64_t>(sectionSize), 2);
    Put(front, static_cast<uint64_t>(sectionCount), 2);
    Put(front, 5, 2);             // the section names' section

    struct Section {
        int name;
        uint32_t type;
        uint64_t flags;
        uint64_t offset, size;
        uint32_t link, info;
        uint64_t alignment, entrySize;
    };
    const uint32_t SHT_PROGBITS = 1, SHT_SYMTAB = 2, SHT_STRTAB = 3, SHT_NOTE = 7;
    const uint64_t SHF_WRITE = 1, SHF_ALLOC = 2;
    // The data section's size includes the length slot. .symtab links to .strtab (section 4), and
    // its info of 2 is the first non-local symbol, since symbols 0 and 1 are local.
    // .note.GNU-stack sits at the data's offset with size 0 and no flags.
    const Section sections[7] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {dataName, SHT_PROGBITS, (constData ? SHF_ALLOC : SHF_ALLOC | SHF_WRITE) | (large ? machine.largeSectionFlag : 0),
         static_cast<uint64_t>(dataAt),
         SectionSize(dataSize, lengthSize), 0, 0, DataAlignment, 0},
        {stackName, SHT_PROGBITS, 0, static_cast<uint64_t>(dataAt), 0, 0, 0, 1, 0},
        {symtabName, SHT_SYMTAB, 0, static_cast<uint64_t>(symbolsAt), static_cast<uint64_t>(symbolCount * symbolSize),
         4, 2, static_cast<uint64_t>(word), static_cast<uint64_t>(symbolSize)},
        {strtabName, SHT_STRTAB, 0, static_cast<uint64_t>(stringsAt), static_cast<uint64_t>(names.length), 0, 0, 1, 0},
        {shstrtabName, SHT_STRTAB, 0, static_cast<uint64_t>(sectionNamesAt),
         static_cast<uint64_t>(sectionNames.length), 0, 0, 1, 0},
        {propertyName, SHT_NOTE, SHF_ALLOC, static_cast<uint64_t>(noteAt), static_cast<uint64_t>(noteSize), 0, 0,
         static_cast<uint64_t>(word), 0},
    };
    // Only sectionCount headers are written, so the note's entry is dropped where there is no
    // property, and section 5 stays the section names' table either way.
    for (int i = 0; i < sectionCount; ++i) {
        const Section& section = sections[i];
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
    const unsigned char STB_GLOBAL = 1, STT_NOTYPE = 0, STT_OBJECT = 1, STT_SECTION = 3;
    const unsigned char globalObject = STB_GLOBAL << 4 | STT_OBJECT, globalNoType = STB_GLOBAL << 4 | STT_NOTYPE;
    // TITLE_Size is absolute: its value is the data size itself, not a place in a section.
    const uint16_t SHN_ABS = 0xFFF1;
    // TITLE covers the data, TITLE_End marks the byte after it, TITLE_len sits at the length slot.
    // Entries past symbolCount are never written: with onlyStart only TITLE, and without a length
    // variable TITLE_len is dropped.
    const Symbol symbols[6] = {
        {0, 0, 0, 0, 0},
        {0, 0, 0, STT_SECTION, 1},
        {names.at[0], 0, dataSize, globalObject, 1},
        {names.at[1], dataSize, 0, globalNoType, 1},
        {names.at[2], dataSize, 0, globalNoType, SHN_ABS},
        {names.at[3], LengthOffset(dataSize, lengthSize), static_cast<uint64_t>(lengthSize), globalObject, 1},
    };
    for (int i = 0; i < symbolCount; ++i) {
        const Symbol& symbol = symbols[i];
        Put(front, static_cast<uint64_t>(symbol.name), 4);
        const unsigned char STV_DEFAULT = 0, STV_HIDDEN = 2;
        // Hidden visibility goes only to the title's symbols; the null and section symbols keep
        // the default.
        const unsigned char visibility = contents.hidden && i >= 2 ? STV_HIDDEN : STV_DEFAULT;
        // ELF64 puts info, visibility and section before an 8-byte value and size; ELF32 puts the
        // 4-byte value and size first.
        if (is64) {
            Put(front, symbol.info, 1);
            Put(front, visibility, 1);
            Put(front, symbol.section, 2);
            Put(front, symbol.value, 8);
            Put(front, symbol.size, 8);
        } else {
            Put(front, symbol.value, 4);
            Put(front, symbol.size, 4);
            Put(front, symbol.info, 1);
            Put(front, visibility, 1);
            Put(front, symbol.section, 2);
        }
    }
    // Symbol names land at stringsAt and section names right after them, matching the offsets
    // computed above, with no padding between.
    PutBytes(front, names.text, names.length);
    PutBytes(front, sectionNames.text, sectionNames.length);
    if (property) {
        // Pads from the end of the section names up to the word-aligned noteAt.
        PadTo(front, noteAt);
        Put(front, 4, 4);                                     // the name's size: "GNU" and its zero
        Put(front, static_cast<uint64_t>(propertySize), 4);  // the description's
        Put(front, NT_GNU_PROPERTY_TYPE_0, 4);
        PutBytes(front, "GNU", 4);
        Put(front, machine.hardeningProperty, 4);
        Put(front, 4, 4);                                     // the property's data size
        Put(front, machine.hardeningBits, 4);
        // Pads ELF64's 12-byte property out to 16; in ELF32 the note already ends at noteAt +
        // noteSize.
        PadTo(front, noteAt + noteSize);
    }
    front->dataOffset = dataAt;
}

// ---- COFF --------------------------------------------------------------
// One section; symbols: @feat.00 (what the object is safe for), TITLE,
// TITLE_End, TITLE_Size, TITLE_len where asked for. The string table
// (names over eight bytes) follows the symbols.
void WriteCoff(Front* front, const ObjectMachineDescription& machine, const Names& names,
               const ObjectContents& contents, uint64_t dataSize, int dataAlignment)
{
    const bool constData = contents.constData;
    const int lengthSize = contents.lengthSize;
    // @feat.00 is written only when the row gives feature bits; each COFF row in the table does.
    const bool features = machine.hardeningBits != 0;
    const int symbolCount = (features ? 1 : 0) + names.count;
    const uint64_t sectionSize = SectionSize(dataSize, lengthSize);
    // Symbols follow the 20-byte file header and the single 40-byte section header.
    const int symbolsAt = 20 + 40;
    // Each COFF symbol record is 18 bytes with no padding.
    const int stringsAt = symbolsAt + 18 * symbolCount;
    // The names with a 4-byte size in front; Names left room for it.
    const int stringsSize = names.length;
    // For x86_64, title "T", three names: 4 symbols, strings at 60 + 72 = 132, 19 bytes of
    // strings, data at Align(151, 16) = 160.
    const int dataAt = Align(stringsAt + stringsSize, dataAlignment);

    Put(front, machine.cpu, 2);
    Put(front, 1, 2);                      // sections
    Put(front, 0, 4);                      // no time stamp: the same input gives the same bytes
    Put(front, static_cast<uint64_t>(symbolsAt), 4);
    Put(front, static_cast<uint64_t>(symbolCount), 4);
    Put(front, 0, 2);                      // no optional header
    Put(front, 0, 2);                      // characteristics

    const uint32_t IMAGE_SCN_CNT_INITIALIZED_DATA = 0x40, IMAGE_SCN_ALIGN_16BYTES = 0x00500000,
                   IMAGE_SCN_MEM_READ = 0x40000000, IMAGE_SCN_MEM_WRITE = 0x80000000;
    PutName(front, constData ? ".rdata" : ".data", 8);
    Put(front, 0, 4);                      // virtual size
    Put(front, 0, 4);                      // virtual address
    // lld-link drops a section with no bytes, and the symbols in it with it:
    // an empty one holds 16 zero bytes all the same (ObjectTrailer).
    Put(front, sectionSize > 0 ? sectionSize : DataAlignment, 4);
    Put(front, static_cast<uint64_t>(dataAt), 4);
    Put(front, 0, 4);                      // relocations
    Put(front, 0, 4);                      // line numbers
    // Relocation and line number counts: none.
    Put(front, 0, 2);
    Put(front, 0, 2);
    // Readable initialized data, 16-byte aligned, writable unless the contents are constant.
    Put(front, IMAGE_SCN_CNT_INITIALIZED_DATA | IMAGE_SCN_ALIGN_16BYTES | IMAGE_SCN_MEM_READ |
                   (constData ? 0 : IMAGE_SCN_MEM_WRITE), 4);

    const int16_t IMAGE_SYM_ABSOLUTE = -1;
    const unsigned char IMAGE_SYM_CLASS_EXTERNAL = 2, IMAGE_SYM_CLASS_STATIC = 3;
    // An absolute static symbol whose value is the feature bits: it lies in no section and is
    // never exported.
    if (features) {
        PutName(front, "@feat.00", 8);
        Put(front, machine.hardeningBits, 4);
        Put(front, static_cast<uint16_t>(IMAGE_SYM_ABSOLUTE), 2);
        Put(front, 0, 2);
        Put(front, IMAGE_SYM_CLASS_STATIC, 1);
        Put(front, 0, 1);
    }
    // In the names' order: TITLE at the data's start, TITLE_End just past it, TITLE_Size the size,
    // TITLE_len at the length slot.
    const uint64_t values[4] = {0, dataSize, dataSize, LengthOffset(dataSize, lengthSize)};
    for (int i = 0; i < names.count; ++i) {
        const char* name = names.text + names.at[i];
        // A name of up to eight bytes goes in the record itself, zero-padded; one of exactly eight
        // needs no terminator.
        if (std::strlen(name) <= 8) {
            PutName(front, name, 8);
        } else {
            // A longer name: four zero bytes, then its offset in the string table, counted from
            // the table's start with its size field, which is what names.at already holds.
            Put(front, 0, 4);
            Put(front, static_cast<uint64_t>(names.at[i]), 4);
        }
        // A 4-byte value, in line with the Up32 largest file the table gives every COFF row.
        Put(front, values[i], 4);
        // TITLE_Size is absolute (section -1); the others lie in section 1, the only section.
        Put(front, i == 2 ? static_cast<uint16_t>(IMAGE_SYM_ABSOLUTE) : 1, 2);
        Put(front, 0, 2);                  // type: not a function
        Put(front, IMAGE_SYM_CLASS_EXTERNAL, 1);
        Put(front, 0, 1);
    }
    // The size field first, then the names without the lead, whose 4 bytes the size field takes.
    Put(front, static_cast<uint64_t>(stringsSize), 4);
    PutBytes(front, names.text + 4, stringsSize - 4);
    front->dataOffset = dataAt;
}

// ---- Mach-O ------------------------------------------------------------
// Load commands: one segment with one section, the build version that
// ld64-style linkers expect, the symbol table and its dynamic counterpart.
void WriteMachO(Front* front, const ObjectMachineDescription& machine, const Names& names,
                const ObjectContents& contents, uint64_t dataSize, int dataAlignment)
{
    const bool constData = contents.constData;
    const int lengthSize = contents.lengthSize;
    const uint64_t sectionSize = SectionSize(dataSize, lengthSize);
    // A 72-byte segment command carrying one 80-byte section.
    const int segmentCommandSize = 72 + 80;
    // With the 24-byte build version, the 24-byte symbol table and the 80-byte dynamic symbol
    // table commands: 280 bytes after the 32-byte header, so symbols start at 312.
    const int commandsSize = segmentCommandSize + 24 + 24 + 80;
    const int symbolsAt = 32 + commandsSize;
    const int stringsAt = symbolsAt + names.count * 16;
    // Rounded up to 8 and zero-filled at the end of this function. Title "T" with underscore,
    // three names: symbols at 312, strings at 360, 19 bytes rounded to 24, data at Align(384, 16)
    // = 384.
    const int stringsSize = Align(names.length, 8);
    const int dataAt = Align(stringsAt + stringsSize, dataAlignment);

    const uint32_t MH_MAGIC_64 = 0xFEEDFACF, MH_OBJECT = 1, LC_SEGMENT_64 = 0x19, LC_SYMTAB = 0x2, LC_DYSYMTAB = 0xB,
                   LC_BUILD_VERSION = 0x32, VM_PROT_ALL = 7, S_REGULAR = 0;
    Put(front, MH_MAGIC_64, 4);
    Put(front, machine.cpu, 4);
    Put(front, machine.flags, 4);                    // the CPU subtype
    Put(front, MH_OBJECT, 4);
    Put(front, 4, 4);                                // load commands
    Put(front, static_cast<uint64_t>(commandsSize), 4);
    Put(front, 0, 4);                                // flags: not split at symbols, so TITLE_End stays put
    Put(front, 0, 4);

    Put(front, LC_SEGMENT_64, 4);
    Put(front, static_cast<uint64_t>(segmentCommandSize), 4);
    // The segment has an empty name; the section names its own segment.
    PutName(front, "", 16);
    Put(front, 0, 8);                                // address
    Put(front, sectionSize, 8);
    // The segment's file offset and size equal the section's: it holds only the data.
    Put(front, static_cast<uint64_t>(dataAt), 8);
    Put(front, sectionSize, 8);
    Put(front, VM_PROT_ALL, 4);                      // maximum protection
    Put(front, VM_PROT_ALL, 4);
    Put(front, 1, 4);                                // sections
    Put(front, 0, 4);
    // Constant data goes to __TEXT,__const, writable data to __DATA,__data.
    PutName(front, constData ? "__const" : "__data", 16);
    PutName(front, constData ? "__TEXT" : "__DATA", 16);
    Put(front, 0, 8);                                // address
    Put(front, sectionSize, 8);
    // The section's file offset takes 4 bytes, the segment's 8.
    Put(front, static_cast<uint64_t>(dataAt), 4);
    Put(front, 4, 4);                                // alignment 2^4
    Put(front, 0, 4);                                // relocations
    Put(front, 0, 4);
    // The section type, then three reserved fields.
    Put(front, S_REGULAR, 4);
    Put(front, 0, 4);
    Put(front, 0, 4);
    Put(front, 0, 4);

    Put(front, LC_BUILD_VERSION, 4);
    Put(front, 24, 4);
    Put(front, machine.platform, 4);
    Put(front, machine.minimumOs, 4);
    Put(front, 0, 4);                                // SDK
    Put(front, 0, 4);                                // tools

    Put(front, LC_SYMTAB, 4);
    Put(front, 24, 4);
    Put(front, static_cast<uint64_t>(symbolsAt), 4);
    Put(front, static_cast<uint64_t>(names.count), 4);
    Put(front, static_cast<uint64_t>(stringsAt), 4);
    Put(front, static_cast<uint64_t>(stringsSize), 4);

    Put(front, LC_DYSYMTAB, 4);
    Put(front, 80, 4);
    Put(front, 0, 4);                                // local symbols: none
    Put(front, 0, 4);
    Put(front, 0, 4);                                // defined external symbols: all of them
    Put(front, static_cast<uint64_t>(names.count), 4);
    Put(front, static_cast<uint64_t>(names.count), 4);  // undefined: none
    Put(front, 0, 4);
    // The remaining twelve fields, offsets and counts of tables this object does not have, stay
    // zero.
    for (int i = 0; i < 12; ++i)
        Put(front, 0, 4);

    // Sorted by name, as the dynamic symbol table wants: "_T" < "_T_End" < "_T_Size" < "_T_len".
    const unsigned char N_EXT = 1, N_ABS = 0x02, N_SECT = 0x0E, N_PEXT = 0x10;
    const unsigned char external = contents.hidden ? N_EXT | N_PEXT : N_EXT;  // private: the module's own
    const unsigned char inSection = N_SECT | external, absolute = N_ABS | external;
    const uint64_t values[4] = {0, dataSize, dataSize, LengthOffset(dataSize, lengthSize)};
    for (int i = 0; i < names.count; ++i) {
        Put(front, static_cast<uint64_t>(names.at[i]), 4);
        // TITLE_Size is absolute and in no section (0); the others lie in section 1.
        Put(front, i == 2 ? absolute : inSection, 1);
        Put(front, i == 2 ? 0 : 1, 1);
        Put(front, 0, 2);
        // Section symbols hold offsets from the section's start, which sits at address 0.
        Put(front, values[i], 8);
    }
    // The lead byte is the empty name at offset 0.
    PutBytes(front, names.text, names.length);
    PadTo(front, stringsAt + stringsSize);
    front->dataOffset = dataAt;
}

}  // namespace

// Builds the headers and tables that go before the data and writes them into front. Returns their
// length, or 0 when the title is over 1024 bytes or the front overflows frontCapacity; once the
// names are made, *dataOffset gets the file offset the data must start at, even on overflow.
int ObjectFront(ObjectMachine machine, const ObjectContents& contents, uint64_t dataSize, unsigned char* front,
                int frontCapacity, int64_t* dataOffset)
{
    const ObjectMachineDescription& description = DescriptionOf(machine);
    const bool coff = description.format == FormatCoff;
    // ELF's and Mach-O's string tables start with an empty name; COFF's
    // with its own size.
    Names names;
    // onlyStart makes just TITLE; a length variable makes all four names; otherwise three.
    if (!MakeNames(&names, contents.title, description.underscore, coff ? 4 : 1,
                   contents.onlyStart ? 1 : contents.lengthSize > 0 ? 4 : 3))
        return 0;
    Front out = {front, frontCapacity, 0, false, 0};
    // Large data raises only the data's file offset alignment; the section headers still declare
    // 16 bytes.
    const int alignment = contents.largeData ? LargeDataAlignment : DataAlignment;
    if (coff)
        WriteCoff(&out, description, names, contents, dataSize, alignment);
    else if (description.format == FormatMachO)
        WriteMachO(&out, description, names, contents, dataSize, alignment);
    else
        WriteElf(&out, description, names, contents, dataSize, alignment);
    *dataOffset = out.dataOffset;
    return out.overflow ? 0 : out.length;
}

// Fills trailer, which must hold ObjectTrailerCapacity bytes, with what follows the data: zeros up
// to the length slot, then the data size in lengthSize bytes, least significant first. 10 bytes
// with a 4-byte length give two zeros and then 10: 6 bytes. With no length the result is 0.
int ObjectTrailer(ObjectMachine machine, uint64_t dataSize, int lengthSize, unsigned char* trailer)
{
    const bool coff = DescriptionOf(machine).format == FormatCoff;
    std::memset(trailer, 0, ObjectTrailerCapacity);
    // SectionSize is 0 only when data and length are both empty; WriteCoff then records a raw size
    // of DataAlignment, so 16 zero bytes fill it.
    if (coff && SectionSize(dataSize, lengthSize) == 0)
        return DataAlignment;
    // Starting length at the padding count turns the zeros memset left into the padding.
    Front out = {trailer, ObjectTrailerCapacity, static_cast<int>(LengthOffset(dataSize, lengthSize) - dataSize),
                 false, 0};
    if (lengthSize > 0)
        Put(&out, dataSize, lengthSize);
    return out.length;
}
