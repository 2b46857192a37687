# SPDX-License-Identifier: MIT
# hexorin_embed(<target> <file>... [TITLE <name> | PREFIX <prefix>]
#               [OBJECT | ASM | LITERAL | LIST] [NO_TERMINATOR] [CONST] [STATIC]
#               [LENGTH_VARIABLE <type>] [OUTPUT <path>])
#
# Converts each <file> with hexorin-cli at build time into a C/C++ header (or,
# with ASM, an assembler include) in the build tree, and puts its folder on
# <target>'s include path. Each file is made again when its <file> or
# hexorin-cli changes, and at no other time.
#
# Where <target>'s machine has an object format hexorin-cli writes (ELF for
# x86-64, i386, AArch64, 32-bit ARM and RISC-V 64; COFF for x86-64, i386 and
# ARM64; Mach-O for x86-64 and ARM64: GCC, Clang, MinGW, MSVC and clang-cl
# builds), each file becomes an object file in <target>'s sources, which the
# compiler never reads, and the header only declares <name>[<name>_Size] and
# <name>_End[], so sizeof(<name>) is <name>_Size. OBJECT asks for that and
# stops the configuration where the machine has none; <name> must then be a
# C identifier. STATIC means nothing to a declarations header and is taken.
#
# Without OUTPUT the file is <file's name>.h (.inc with ASM) in
# <current binary dir>/hexorin-embed, so `#include "logo-2.png.h"` works; a
# relative OUTPUT is taken from the current binary dir. Without TITLE the
# symbol is the file's name made a C identifier: logo-2.png gives logo_2_png;
# PREFIX goes before it (PREFIX library_ gives library_logo_2_png), as
# xxd -i names a file in a folder. TITLE and OUTPUT name one file's output,
# so they take a single <file>.
#
# LENGTH_VARIABLE <type> also defines <type> <name>_len, the size as
# <name>_Size counts it, which code written for xxd -i declares (extern
# unsigned int <name>_len;): <type> is int, unsigned int, long, unsigned long,
# long long, unsigned long long or size_t. xxd -i appends no terminator:
# add NO_TERMINATOR for the same count.
#
# Elsewhere the C header holds the data: as string literals where the C and
# C++ compilers are GCC or Clang (they compile it many times faster and
# leaner than a list of numbers), and as the list of numbers elsewhere (MSVC
# takes no string literal over 64 KiB); LITERAL or LIST chooses one. Either
# way the symbols are <name> and <name>_Size. A literal keeps its own closing
# zero, so with NO_TERMINATOR sizeof(<name>) is <name>_Size + 1.
#
# CONST makes the array const (read-only data, kept in flash on a
# microcontroller); STATIC makes it static, so that several sources of one
# program may include the header. Both belong to the C header, not to ASM.
#
# With ASM, add the assembler sources that include the file to <target>
# before calling this, so that they are assembled again when it changes.
#
# The converter is this source tree's hexorin-cli when there is one (under
# the cross-compiling emulator, if any), else the installed Hexorin::hexorin-cli.
# HEXORIN_CLI_EXECUTABLE names another one, e.g. a host build when
# cross-compiling without an emulator.

# Sets <result> when every C and C++ compiler of the calling directory is
# GCC or Clang of any flavour (none counts as yes). A language that only
# another directory enabled (GoogleTest's project() enables C) has no
# compiler here, and no target of this directory is compiled by it.
function(_hexorin_compilers_take_long_literals result)
  set(takes ON)
  foreach(language C CXX)
    set(compiler "${CMAKE_${language}_COMPILER_ID}")
    if(NOT compiler STREQUAL "" AND NOT compiler MATCHES "^(GNU|.*Clang|IntelLLVM)$")
      set(takes OFF)
    endif()
  endforeach()
  set(${result} ${takes} PARENT_SCOPE)
endfunction()

# Sets <result> to the --object machine of the calling directory's compilers,
# or to "" where hexorin-cli writes no object for it (or it cannot be told:
# several macOS architectures at once).
function(_hexorin_object_machine result)
  set(machine "")
  set(language CXX)
  if(NOT CMAKE_CXX_COMPILER_ID AND CMAKE_C_COMPILER_ID)
    set(language C)
  endif()
  # MSVC names the machine it compiles for; elsewhere the target system does.
  set(processor "${CMAKE_${language}_COMPILER_ARCHITECTURE_ID}")
  if(processor STREQUAL "" OR NOT (WIN32 OR APPLE))
    set(processor "${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  if(APPLE AND CMAKE_OSX_ARCHITECTURES)
    list(LENGTH CMAKE_OSX_ARCHITECTURES architecture_count)
    set(processor "${CMAKE_OSX_ARCHITECTURES}")
    if(architecture_count GREATER 1)
      set(processor "")
    endif()
  endif()
  string(TOLOWER "${processor}" processor)
  if(processor MATCHES "^(x86_64|amd64|x64|x86|i[3-6]86)$")
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      set(cpu x86_64)
    else()
      set(cpu i386)
    endif()
  elseif(processor MATCHES "^(aarch64|arm64)$" AND CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(cpu arm64)
  elseif(processor MATCHES "^arm" AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(cpu arm)
  elseif(processor STREQUAL "riscv64" AND CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(cpu riscv64)
  else()
    set(cpu "")
  endif()
  if(cpu STREQUAL "")
  elseif(WIN32 AND cpu MATCHES "^(x86_64|i386|arm64)$")
    set(machine ${cpu}-coff)
  elseif(APPLE AND cpu MATCHES "^(x86_64|arm64)$")
    set(machine ${cpu}-macho)
  elseif(NOT WIN32 AND NOT APPLE AND (CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF" OR CMAKE_SYSTEM_NAME MATCHES "Linux|BSD|Generic"))
    string(REPLACE arm64 aarch64 cpu "${cpu}")
    set(machine ${cpu}-elf)
  endif()
  set(${result} "${machine}" PARENT_SCOPE)
endfunction()

function(hexorin_embed target)
  cmake_parse_arguments(PARSE_ARGV 1 EMBED "OBJECT;ASM;LITERAL;LIST;NO_TERMINATOR;CONST;STATIC"
                        "TITLE;PREFIX;LENGTH_VARIABLE;OUTPUT" "")
  set(files ${EMBED_UNPARSED_ARGUMENTS})
  list(LENGTH files file_count)
  if(file_count EQUAL 0)
    message(FATAL_ERROR "hexorin_embed: no file to embed into ${target}")
  endif()
  if(file_count GREATER 1 AND (DEFINED EMBED_TITLE OR DEFINED EMBED_OUTPUT))
    message(FATAL_ERROR "hexorin_embed: TITLE and OUTPUT name one file's output; "
                        "give them with a single file, not with ${file_count}: ${files}")
  endif()
  set(forms 0)
  foreach(form OBJECT ASM LITERAL LIST)
    if(EMBED_${form})
      math(EXPR forms "${forms} + 1")
    endif()
  endforeach()
  if(EMBED_OBJECT AND forms GREATER 1)
    message(FATAL_ERROR "hexorin_embed: choose one of OBJECT, ASM, LITERAL and LIST")
  endif()
  if(EMBED_ASM AND (EMBED_CONST OR EMBED_STATIC))
    message(FATAL_ERROR "hexorin_embed: CONST and STATIC belong to the C header, not to ASM")
  endif()
  if(EMBED_ASM AND (EMBED_LITERAL OR EMBED_LIST))
    message(FATAL_ERROR "hexorin_embed: LITERAL and LIST are ways of writing the C header, not ASM")
  endif()
  if(EMBED_LITERAL AND EMBED_LIST)
    message(FATAL_ERROR "hexorin_embed: choose one of LITERAL and LIST")
  endif()
  if(DEFINED EMBED_TITLE AND DEFINED EMBED_PREFIX)
    message(FATAL_ERROR "hexorin_embed: TITLE or PREFIX, not both (TITLE names one file, PREFIX a list)")
  endif()
  set(length_types "int;unsigned int;long;unsigned long;long long;unsigned long long;size_t")
  if(DEFINED EMBED_LENGTH_VARIABLE AND NOT EMBED_LENGTH_VARIABLE IN_LIST length_types)
    string(REPLACE ";" ", " length_types "${length_types}")
    message(FATAL_ERROR "hexorin_embed: unknown LENGTH_VARIABLE type ${EMBED_LENGTH_VARIABLE}; "
                        "the types are ${length_types}")
  endif()
  if(EMBED_ASM AND DEFINED EMBED_LENGTH_VARIABLE)
    message(FATAL_ERROR "hexorin_embed: LENGTH_VARIABLE belongs to the C header and the object, not to ASM")
  endif()
  foreach(keyword TITLE PREFIX LENGTH_VARIABLE OUTPUT)
    if(keyword IN_LIST EMBED_KEYWORDS_MISSING_VALUES)
      message(FATAL_ERROR "hexorin_embed: ${keyword} needs a value")
    endif()
  endforeach()

  # The object where the machine has one, unless another form is asked for.
  set(machine "")
  if(NOT EMBED_ASM AND NOT EMBED_LITERAL AND NOT EMBED_LIST)
    _hexorin_object_machine(machine)
  endif()
  if(EMBED_OBJECT AND machine STREQUAL "")
    message(FATAL_ERROR "hexorin_embed: OBJECT: hexorin-cli writes no object file for this machine "
                        "(${CMAKE_SYSTEM_NAME}, ${CMAKE_SYSTEM_PROCESSOR}, ${CMAKE_SIZEOF_VOID_P}-byte pointers); "
                        "use LITERAL or LIST")
  endif()
  # An object holds the title as a symbol that C must be able to name.
  if(DEFINED EMBED_TITLE AND NOT EMBED_TITLE MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    if(EMBED_OBJECT)
      message(FATAL_ERROR "hexorin_embed: OBJECT: the TITLE must be a C identifier, not ${EMBED_TITLE}")
    endif()
    set(machine "")
  endif()

  set(literal ${EMBED_LITERAL})
  if(NOT EMBED_LITERAL AND NOT EMBED_LIST)
    _hexorin_compilers_take_long_literals(literal)
  endif()
  set(options --c)
  if(literal)
    list(APPEND options --literal)
  endif()
  set(extension .h)
  if(EMBED_ASM)
    set(options --asm)
    set(extension .inc)
  endif()
  set(common_options)
  if(EMBED_NO_TERMINATOR)
    list(APPEND common_options --no-terminator)
  endif()
  if(EMBED_CONST)
    list(APPEND common_options --const)
  endif()
  if(DEFINED EMBED_LENGTH_VARIABLE)
    list(APPEND common_options "--length-variable=${EMBED_LENGTH_VARIABLE}")
  endif()
  list(APPEND options ${common_options})
  if(EMBED_STATIC)
    list(APPEND options --static)
  endif()
  if(WIN32)
    set(object_extension .obj)
  else()
    set(object_extension .o)
  endif()

  if(HEXORIN_CLI_EXECUTABLE)
    set(converter "${HEXORIN_CLI_EXECUTABLE}")
  elseif(TARGET hexorin-cli)
    set(converter hexorin-cli)  # a target name: CMake adds the path and any emulator
  elseif(TARGET Hexorin::hexorin-cli)
    set(converter Hexorin::hexorin-cli)
  else()
    message(FATAL_ERROR "hexorin_embed: no hexorin-cli; use find_package(Hexorin) or add this project first")
  endif()

  set(outputs)
  foreach(file IN LISTS files)
    get_filename_component(source "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_filename_component(name "${source}" NAME)

    set(title "${EMBED_TITLE}")
    if(title STREQUAL "")
      string(MAKE_C_IDENTIFIER "${EMBED_PREFIX}${name}" title)  # also puts "_" before a leading digit
    endif()

    if(EMBED_OUTPUT)
      get_filename_component(output "${EMBED_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
    else()
      set(output "${CMAKE_CURRENT_BINARY_DIR}/hexorin-embed/${name}${extension}")
    endif()
    if(output IN_LIST outputs)
      message(FATAL_ERROR "hexorin_embed: two files named ${name} would both become ${output}; "
                          "embed one of them with OUTPUT")
    endif()
    list(APPEND outputs "${output}")
    get_filename_component(output_folder "${output}" DIRECTORY)

    if(machine STREQUAL "")
      add_custom_command(
        OUTPUT "${output}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_folder}"
        COMMAND ${converter} ${options} --title "${title}" "${source}" "${output}"
        DEPENDS "${source}" ${converter}
        COMMENT "Embedding ${name} as ${title}"
        VERBATIM)
      target_sources(${target} PRIVATE "${output}")
    else()
      # The object beside its header: <output> without .h, and .o or .obj.
      string(REGEX REPLACE "\\.h$" "" object "${output}")
      set(object "${object}${object_extension}")
      add_custom_command(
        OUTPUT "${output}" "${object}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_folder}"
        COMMAND ${converter} --object=${machine} ${common_options} --title "${title}" "${source}" "${object}"
        COMMAND ${converter} --object-header ${common_options} --title "${title}" "${source}" "${output}"
        DEPENDS "${source}" ${converter}
        COMMENT "Embedding ${name} as ${title}"
        VERBATIM)
      set_source_files_properties("${object}" PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
      target_sources(${target} PRIVATE "${output}" "${object}")
    endif()
    target_include_directories(${target} PRIVATE "${output_folder}")
  endforeach()

  # Compilers report the headers they read, so a new header rebuilds its
  # users; assemblers often do not, so the target's assembler sources are
  # tied to the new includes here (those added after this call are not).
  if(EMBED_ASM)
    get_target_property(target_sources ${target} SOURCES)
    foreach(target_source IN LISTS target_sources)
      if(target_source MATCHES "\\.(asm|nasm|s|S)$")
        set_property(SOURCE "${target_source}" APPEND PROPERTY OBJECT_DEPENDS ${outputs})
      endif()
    endforeach()
  endif()
endfunction()
