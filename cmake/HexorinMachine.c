/* SPDX-License-Identifier: MIT */
/* Compiled by hexorin_embed() with the calling directory's own compiler and
 * flags: the string below names the hexorin-cli --object machine that the
 * compiler builds for, or none, and is read back from the compiled file.
 * The compiler knows what no processor name tells: the pointer size (x32),
 * the float ABI (RISC-V), the Apple system and whether it is a simulator. */
#if defined(_WIN32) && (defined(__x86_64__) || defined(_M_X64)) && !defined(_M_ARM64EC)
#define HEXORIN_MACHINE "x86_64-coff"
#elif defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
#define HEXORIN_MACHINE "i386-coff"
#elif defined(_WIN32) && (defined(__aarch64__) || defined(_M_ARM64))
#define HEXORIN_MACHINE "arm64-coff"
#elif defined(__APPLE__) && defined(__MACH__) && defined(__LP64__) && (defined(__x86_64__) || defined(__aarch64__))
#if defined(__x86_64__)
#define HEXORIN_CPU "x86_64"
#else
#define HEXORIN_CPU "arm64"
#endif
#if defined(__APPLE_EMBEDDED_SIMULATOR__)
#define HEXORIN_SIMULATOR "-simulator"
#else
#define HEXORIN_SIMULATOR ""
#endif
#if defined(__is_target_environment)
#if __is_target_environment(macabi)
#define HEXORIN_MACHINE HEXORIN_CPU "-maccatalyst"
#endif
#endif
#if defined(HEXORIN_MACHINE)
#elif defined(__ENVIRONMENT_MAC_OS_X_VERSION_MIN_REQUIRED__)
#define HEXORIN_MACHINE HEXORIN_CPU "-macho"
#elif defined(__ENVIRONMENT_IPHONE_OS_VERSION_MIN_REQUIRED__)
#define HEXORIN_MACHINE HEXORIN_CPU "-ios" HEXORIN_SIMULATOR
#elif defined(__ENVIRONMENT_TV_OS_VERSION_MIN_REQUIRED__)
#define HEXORIN_MACHINE HEXORIN_CPU "-tvos" HEXORIN_SIMULATOR
#elif defined(__ENVIRONMENT_WATCH_OS_VERSION_MIN_REQUIRED__) && defined(__APPLE_EMBEDDED_SIMULATOR__)
#define HEXORIN_MACHINE HEXORIN_CPU "-watchos-simulator"
#elif defined(__is_target_os)
#if __is_target_os(xros) && defined(__aarch64__)
#define HEXORIN_MACHINE "arm64-xros" HEXORIN_SIMULATOR
#endif
#endif
#elif defined(__ELF__) && defined(__x86_64__) && defined(__ILP32__)
#define HEXORIN_MACHINE "x32-elf"
#elif defined(__ELF__) && defined(__x86_64__)
#define HEXORIN_MACHINE "x86_64-elf"
#elif defined(__ELF__) && defined(__i386__)
#define HEXORIN_MACHINE "i386-elf"
#elif defined(__ELF__) && defined(__aarch64__) && !defined(__ILP32__) && !defined(__AARCH64EB__)
#define HEXORIN_MACHINE "aarch64-elf"
#elif defined(__ELF__) && defined(__arm__) && defined(__ARMEL__) && defined(__ARM_EABI__)
#define HEXORIN_MACHINE "arm-elf"
#elif defined(__ELF__) && defined(__riscv) && __riscv_xlen == 64 && defined(__riscv_float_abi_double)
#define HEXORIN_MACHINE "riscv64-elf"
#elif defined(__ELF__) && defined(__riscv) && __riscv_xlen == 64 && defined(__riscv_float_abi_single)
#define HEXORIN_MACHINE "riscv64-lp64f-elf"
#elif defined(__ELF__) && defined(__riscv) && __riscv_xlen == 64 && defined(__riscv_float_abi_soft)
#define HEXORIN_MACHINE "riscv64-lp64-elf"
#endif
#ifndef HEXORIN_MACHINE
#define HEXORIN_MACHINE "none"
#endif

extern const char hexorin_machine[];
const char hexorin_machine[] = "HEXORIN_MACHINE[" HEXORIN_MACHINE "]";
