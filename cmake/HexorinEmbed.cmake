# SPDX-License-Identifier: MIT
# hexorin_embed(<target> <file>... [TITLE <name> | PREFIX <prefix>]
#               [OBJECT | ASM | LITERAL | LIST] [NO_TERMINATOR] [CONST] [STATIC]
#               [LENGTH_VARIABLE <type>] [OUTPUT <path>])
# hexorin_embed(<target> BUNDLE <name> <file-or-folder>...
#               [OBJECT | LITERAL | LIST] [CONST] [NO_TERMINATOR] [ALL])
#
# Converts each <file> with hexorin-cli at build time into a C/C++ header (or,
# with ASM, an assembler include) in the build tree, and puts its folder on
# <target>'s include path. Each file is made again when its <file> or
# hexorin-cli changes, and at no other time.
#
# Where <target>'s compiler builds for a machine hexorin-cli writes objects
# for (it is asked, once: ELF for x86-64, x32, i386, AArch64, 32-bit ARM and
# RISC-V 64 of each float ABI; COFF for x86-64, i386 and ARM64; Mach-O for
# macOS, iOS, tvOS, visionOS, Mac Catalyst and the simulators), each file
# becomes an object file, which the compiler never reads, and the header
# only declares <name>[<name>_Size] and <name>_End[], so sizeof(<name>) is
# <name>_Size. Executables and shared libraries link it; a static, object or
# interface library hands it on to the programs that link the library, so
# that two libraries that embed one name fail to link, naming it, rather
# than share one's bytes. OBJECT asks for the object and stops the
# configuration where the machine has none; <name> must then be a C
# identifier. STATIC gives each target its own copy: a header with the data.
#
# Without OUTPUT the file is <file's name>.h (.inc with ASM) in
# <current binary dir>/hexorin-embed/<target>, so `#include "logo-2.png.h"` works; a
# relative OUTPUT is taken from the current binary dir. Without TITLE the
# symbol is the file's name made a C identifier: logo-2.png gives logo_2_png
# (and a file named like a keyword of C or C++, new, gives new_);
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
# BUNDLE <name> puts every file of the folders (and the files) given into one
# bundle, <name>.h on <target>'s include path: <name>_Count, <name>_Find(path,
# &size), <name>_Path(index) and <name>_At(index, &size), the files found by
# their paths in their folders (css/app.css); ALL takes names that start with
# "." too. The form is chosen as for single files: an object where the
# machine has one, else a header that holds the data, which one source of
# <target> includes after #define <name>_IMPLEMENTATION. A file added to a
# folder, removed or changed makes the bundle again at the next build; new
# bytes in an object relink and recompile nothing.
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

# Sets <result> to the --object machine of the calling directory's
# compilers, or to "" where hexorin-cli writes no object for it or it cannot
# be told (several macOS architectures at once). The compiler is asked: it
# compiles HexorinMachine.c with this directory's flags, whose compiled
# string names the machine. Asked once for each compiler and flags.
function(_hexorin_object_machine result)
  set(language CXX)
  set(extension cpp)
  if(NOT CMAKE_CXX_COMPILER_ID)
    set(language C)
    set(extension c)
  endif()
  if(NOT CMAKE_${language}_COMPILER_ID)
    set(${result} "" PARENT_SCOPE)
    return()
  endif()
  string(MD5 key "${CMAKE_${language}_COMPILER};${CMAKE_${language}_COMPILER_TARGET};${CMAKE_${language}_FLAGS};${CMAKE_OSX_ARCHITECTURES};${CMAKE_OSX_SYSROOT};${CMAKE_OSX_DEPLOYMENT_TARGET}")
  if(NOT DEFINED _HEXORIN_MACHINE_${key})
    set(folder "${CMAKE_BINARY_DIR}/CMakeFiles/hexorin-machine/${key}")
    configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/HexorinMachine.c" "${folder}/machine.${extension}" COPYONLY)
    # A library, not a program: a cross compiler may have no C library to link with.
    set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
    set(options)
    if(CMAKE_${language}_COMPILER_ID MATCHES "GNU|Clang")
      set(options -fno-lto)  # the string must be in the object as it is, not in LTO's form
    endif()
    try_compile(compiled "${folder}/build" SOURCES "${folder}/machine.${extension}"
                COMPILE_DEFINITIONS ${options} COPY_FILE "${folder}/machine.bin" OUTPUT_VARIABLE output)
    set(machine "")
    if(compiled)
      file(STRINGS "${folder}/machine.bin" found REGEX "HEXORIN_MACHINE\\[[a-z0-9_-]*\\]")
      list(REMOVE_DUPLICATES found)
      list(LENGTH found count)
      if(count EQUAL 1 AND found MATCHES "HEXORIN_MACHINE\\[([a-z0-9_-]+)\\]" AND NOT CMAKE_MATCH_1 STREQUAL "none")
        set(machine "${CMAKE_MATCH_1}")
      endif()
    endif()
    set(_HEXORIN_MACHINE_${key} "${machine}" CACHE INTERNAL "hexorin_embed()'s object machine for a compiler")
    message(STATUS "hexorin_embed: object files for ${CMAKE_${language}_COMPILER_ID} ${CMAKE_${language}_COMPILER_VERSION}: ${machine}")
  endif()
  set(${result} "${_HEXORIN_MACHINE_${key}}" PARENT_SCOPE)
endfunction()

# Sets <result> to the keywords of C (C89 to C23) and C++ (C++98 to C++23)
# and C++'s alternative tokens: no symbol can be named by one.
function(_hexorin_keywords result)
  set(${result}
    _Alignas _Alignof _Atomic _BitInt _Bool _Complex _Decimal128 _Decimal32 _Decimal64 _Generic _Imaginary
    _Noreturn _Static_assert _Thread_local alignas alignof and and_eq asm auto bitand bitor bool break case catch
    char char16_t char32_t char8_t class co_await co_return co_yield compl concept const const_cast consteval
    constexpr constinit continue decltype default delete do double dynamic_cast else enum explicit export extern
    false float for friend goto if inline int long mutable namespace new noexcept not not_eq nullptr operator or
    or_eq private protected public register reinterpret_cast requires restrict return short signed sizeof static
    static_assert static_cast struct switch template this thread_local throw true try typedef typeid typename
    typeof typeof_unqual union unsigned using virtual void volatile wchar_t while xor xor_eq PARENT_SCOPE)
endfunction()

# Hands one file's outputs to <target> as its kind of target takes them.
# Executables and shared libraries link the object themselves. A static
# library keeps it as a member (for its installed users), and the programs
# that link the library in this build get it on their own link line too: two
# libraries that embed one name then fail to link, naming the symbol,
# instead of one silently getting the other's bytes (a linker takes the
# first archive member that defines a symbol). Object and interface
# libraries hand it on the same way, since CMake leaves external objects out
# of an object library.
function(_hexorin_add_outputs target type folder header object)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE "$<BUILD_INTERFACE:${folder}>")
    # The command belongs to a target of this folder that the library waits for.
    string(MD5 key "${header}")
    if(object STREQUAL "")
      add_custom_target(hexorin_embed_${key} DEPENDS "${header}")
    else()
      add_custom_target(hexorin_embed_${key} DEPENDS "${object}")
    endif()
    add_dependencies(${target} hexorin_embed_${key})
  else()
    target_include_directories(${target} PRIVATE "${folder}")
    target_sources(${target} PRIVATE "${header}" ${object})
  endif()
  if(NOT object STREQUAL "" AND type MATCHES "^(STATIC|OBJECT|INTERFACE)_LIBRARY$")
    set_property(TARGET ${target} APPEND PROPERTY INTERFACE_LINK_LIBRARIES "$<BUILD_INTERFACE:${object}>")
  endif()
endfunction()

# A bundle: one command lists the files and folders and writes the object
# (or the header that holds the data) and a dependency file naming every
# file and folder it read, so that a file added, removed or changed makes it
# again; the object's header is written only when its text changes (the
# count of files), so new bytes relink and recompile nothing.
function(_hexorin_embed_bundle target type name files machine literal converter configuration options
         object_extension all)
  set(sources)
  foreach(file IN LISTS files)
    get_filename_component(source "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND sources "${source}")
  endforeach()
  set(header_options ${options})
  list(REMOVE_ITEM header_options --hidden)
  if(all)
    list(APPEND options --all)
    list(APPEND header_options --all)
  endif()
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/hexorin-embed/${target}${configuration}")
  set(header "${folder}/${name}.h")
  # The dependency file is written for the paths as Ninja names them,
  # whatever policies the calling project declares (CMP0116 OLD hands it to
  # Ninja untranslated, and the bundle is then made again at every build).
  if(POLICY CMP0116)
    cmake_policy(PUSH)
    cmake_policy(SET CMP0116 NEW)
  endif()
  if(machine STREQUAL "")
    set(form --c)
    if(literal)
      set(form --literal)
    endif()
    add_custom_command(
      OUTPUT "${header}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}"
      COMMAND ${converter} --bundle ${form} ${header_options} --title ${name} "--depfile=${header}.d"
              -- ${sources} "${header}"
      DEPENDS ${converter}
      DEPFILE "${header}.d"
      COMMENT "Embedding the bundle ${name}"
      VERBATIM)
    set(object "")
  else()
    set(object "${folder}/${name}${object_extension}")
    add_custom_command(
      OUTPUT "${object}"
      BYPRODUCTS "${header}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}"
      COMMAND ${converter} --bundle --object=${machine} ${options} --title ${name} "--depfile=${object}.d"
              -- ${sources} "${object}"
      COMMAND ${converter} --bundle --object-header ${header_options} --if-changed --title ${name}
              -- ${sources} "${header}"
      DEPENDS ${converter}
      DEPFILE "${object}.d"
      COMMENT "Embedding the bundle ${name}"
      VERBATIM)
    set_source_files_properties("${object}" PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  endif()
  if(POLICY CMP0116)
    cmake_policy(POP)
  endif()
  _hexorin_add_outputs(${target} "${type}" "${folder}" "${header}" "${object}")
endfunction()

function(hexorin_embed target)
  cmake_parse_arguments(PARSE_ARGV 1 EMBED "OBJECT;ASM;LITERAL;LIST;NO_TERMINATOR;CONST;STATIC;ALL"
                        "TITLE;PREFIX;LENGTH_VARIABLE;OUTPUT;BUNDLE" "")
  set(files ${EMBED_UNPARSED_ARGUMENTS})
  list(LENGTH files file_count)
  if(file_count EQUAL 0)
    message(FATAL_ERROR "hexorin_embed: no file to embed into ${target}")
  endif()
  if(DEFINED EMBED_BUNDLE)
    foreach(keyword ASM STATIC TITLE PREFIX LENGTH_VARIABLE OUTPUT)
      if(EMBED_${keyword})
        message(FATAL_ERROR "hexorin_embed: BUNDLE takes OBJECT, LITERAL, LIST, CONST, NO_TERMINATOR and ALL, "
                            "not ${keyword}")
      endif()
    endforeach()
    _hexorin_keywords(keywords)
    if(NOT EMBED_BUNDLE MATCHES "^[A-Za-z_][A-Za-z0-9_]*$" OR EMBED_BUNDLE IN_LIST keywords)
      message(FATAL_ERROR "hexorin_embed: BUNDLE's name must be a C identifier, not a keyword: ${EMBED_BUNDLE}")
    endif()
  elseif(EMBED_ALL)
    message(FATAL_ERROR "hexorin_embed: ALL belongs to BUNDLE")
  endif()
  if("BUNDLE" IN_LIST EMBED_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "hexorin_embed: BUNDLE needs a name")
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
  if(EMBED_OBJECT AND EMBED_STATIC)
    message(FATAL_ERROR "hexorin_embed: an object's symbols are global; STATIC asks for a header that holds "
                        "the data: choose one of OBJECT and STATIC")
  endif()
  _hexorin_keywords(keywords)
  if(DEFINED EMBED_TITLE AND EMBED_TITLE IN_LIST keywords)
    message(FATAL_ERROR "hexorin_embed: TITLE ${EMBED_TITLE} is a keyword of C or C++")
  endif()
  get_target_property(target_type ${target} TYPE)

  # The object where the machine has one, unless another form is asked
  # for; STATIC gives each target its own copy, which only a header can.
  set(machine "")
  if(NOT EMBED_ASM AND NOT EMBED_LITERAL AND NOT EMBED_LIST AND NOT EMBED_STATIC)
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
  # A shared library's data is its own: another module that defines the same
  # name must not take its place when the program is loaded.
  set(object_options)
  if(target_type MATCHES "^(SHARED|MODULE)_LIBRARY$")
    set(object_options --hidden)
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
  # A converter built in this tree is one program for each configuration of
  # a multi-config generator: each configuration keeps its own outputs, so
  # that building one never makes another's over again.
  set(configuration "")
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config AND converter STREQUAL "hexorin-cli")
    set(configuration "/$<CONFIG>")
  endif()

  if(DEFINED EMBED_BUNDLE)
    _hexorin_embed_bundle(${target} "${target_type}" "${EMBED_BUNDLE}" "${files}" "${machine}" "${literal}"
                          "${converter}" "${configuration}" "${common_options};${object_options}"
                          "${object_extension}" ${EMBED_ALL})
    return()
  endif()

  set(outputs)
  foreach(file IN LISTS files)
    get_filename_component(source "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_filename_component(name "${source}" NAME)

    set(title "${EMBED_TITLE}")
    if(title STREQUAL "")
      string(MAKE_C_IDENTIFIER "${EMBED_PREFIX}${name}" title)  # also puts "_" before a leading digit
      if(title IN_LIST keywords)
        set(title "${title}_")  # a file called "new" or "class"
      endif()
    endif()

    # Each target's files in a folder of its own: one file may be embedded
    # into two targets of a folder, in two forms.
    if(EMBED_OUTPUT)
      get_filename_component(output "${EMBED_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
    else()
      set(output "${CMAKE_CURRENT_BINARY_DIR}/hexorin-embed/${target}${configuration}/${name}${extension}")
    endif()
    if(output IN_LIST outputs)
      message(FATAL_ERROR "hexorin_embed: two files named ${name} would both become ${output}; "
                          "embed one of them with OUTPUT")
    endif()
    list(APPEND outputs "${output}")
    get_filename_component(output_folder "${output}" DIRECTORY)

    set(object "")
    if(machine STREQUAL "")
      add_custom_command(
        OUTPUT "${output}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_folder}"
        COMMAND ${converter} ${options} --title "${title}" "${source}" "${output}"
        DEPENDS "${source}" ${converter}
        COMMENT "Embedding ${name} as ${title}"
        VERBATIM)
    else()
      # The object beside its header: <output> without .h, and .o or .obj.
      # The object is what the command makes; the header is written only
      # when its text changes, so that new bytes of the same size relink
      # the program and recompile nothing.
      string(REGEX REPLACE "\\.h$" "" object "${output}")
      set(object "${object}${object_extension}")
      add_custom_command(
        OUTPUT "${object}"
        BYPRODUCTS "${output}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_folder}"
        COMMAND ${converter} --object=${machine} ${object_options} ${common_options} --title "${title}" "${source}" "${object}"
        COMMAND ${converter} --object-header ${common_options} --if-changed --title "${title}" "${source}" "${output}"
        DEPENDS "${source}" ${converter}
        COMMENT "Embedding ${name} as ${title}"
        VERBATIM)
      set_source_files_properties("${object}" PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
    endif()
    _hexorin_add_outputs(${target} "${target_type}" "${output_folder}" "${output}" "${object}")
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
