# hexorin_embed(<target> <file>... [TITLE <name>] [ASM | LITERAL | LIST]
#               [NO_TERMINATOR] [CONST] [STATIC] [OUTPUT <path>])
#
# Converts each <file> with hexorin-cli at build time into a C/C++ header (or,
# with ASM, an assembler include) in the build tree, and puts its folder on
# <target>'s include path. Each file is made again when its <file> or
# hexorin-cli changes, and at no other time.
#
# Without OUTPUT the file is <file's name>.h (.inc with ASM) in
# <current binary dir>/hexorin-embed, so `#include "logo-2.png.h"` works; a
# relative OUTPUT is taken from the current binary dir. Without TITLE the
# symbol is the file's name made a C identifier: logo-2.png gives logo_2_png.
# TITLE and OUTPUT name one file's output, so they take a single <file>.
#
# The C header's data is written as string literals where the project's C
# and C++ compilers are GCC or Clang (they compile it many times faster and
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

function(hexorin_embed target)
  cmake_parse_arguments(PARSE_ARGV 1 EMBED "ASM;LITERAL;LIST;NO_TERMINATOR;CONST;STATIC" "TITLE;OUTPUT" "")
  set(files ${EMBED_UNPARSED_ARGUMENTS})
  list(LENGTH files file_count)
  if(file_count EQUAL 0)
    message(FATAL_ERROR "hexorin_embed: no file to embed into ${target}")
  endif()
  if(file_count GREATER 1 AND (DEFINED EMBED_TITLE OR DEFINED EMBED_OUTPUT))
    message(FATAL_ERROR "hexorin_embed: TITLE and OUTPUT name one file's output; "
                        "give them with a single file, not with ${file_count}: ${files}")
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
  foreach(keyword TITLE OUTPUT)
    if(keyword IN_LIST EMBED_KEYWORDS_MISSING_VALUES)
      message(FATAL_ERROR "hexorin_embed: ${keyword} needs a value")
    endif()
  endforeach()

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
  if(EMBED_NO_TERMINATOR)
    list(APPEND options --no-terminator)
  endif()
  if(EMBED_CONST)
    list(APPEND options --const)
  endif()
  if(EMBED_STATIC)
    list(APPEND options --static)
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
      string(MAKE_C_IDENTIFIER "${name}" title)  # also puts "_" before a leading digit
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

    add_custom_command(
      OUTPUT "${output}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_folder}"
      COMMAND ${converter} ${options} --title "${title}" "${source}" "${output}"
      DEPENDS "${source}" ${converter}
      COMMENT "Embedding ${name} as ${title}"
      VERBATIM)
    target_sources(${target} PRIVATE "${output}")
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
