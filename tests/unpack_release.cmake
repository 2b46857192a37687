# SPDX-License-Identifier: MIT
# Unpacks the release zip that `--target package` made into a clean folder,
# and checks that it holds the two programs, the read-me and the license,
# and nothing else. A test builds nothing (cpack would build the whole
# tree under the other tests running beside it): a zip that is missing or
# older than the programs is a failure that says how to make it.
# cmake -DBUILD_DIR=... -DPACKAGE=<file name without .zip> -DFOLDER=... -P unpack_release.cmake
set(zip ${BUILD_DIR}/${PACKAGE}.zip)
if(NOT EXISTS ${zip})
  message(FATAL_ERROR "no ${zip}: make it first with cmake --build ${BUILD_DIR} --target package")
endif()
foreach(program hexorin.exe hexorin-cli.exe)
  if(${BUILD_DIR}/${program} IS_NEWER_THAN ${zip})
    message(FATAL_ERROR "${zip} is older than ${program}: make it again with cmake --build ${BUILD_DIR} --target package")
  endif()
endforeach()
file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${FOLDER} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${zip}")
endif()
file(GLOB_RECURSE contents RELATIVE ${FOLDER} LIST_DIRECTORIES true ${FOLDER}/*)
list(SORT contents)
set(expected ${PACKAGE} ${PACKAGE}/LICENSE.txt ${PACKAGE}/README.txt ${PACKAGE}/hexorin-cli.exe ${PACKAGE}/hexorin.exe)
if(NOT contents STREQUAL expected)
  message(FATAL_ERROR "the zip holds\n  ${contents}\ninstead of\n  ${expected}")
endif()
file(READ ${FOLDER}/${PACKAGE}/README.txt readme)
string(FIND "${readme}" "hexorin-cli.exe" command_line)
file(READ ${FOLDER}/${PACKAGE}/README.txt readme_bytes HEX)  # a plain read drops the CRs
string(FIND "${readme_bytes}" "0d0a" line_end)
if(command_line EQUAL -1 OR line_end EQUAL -1)
  message(FATAL_ERROR "README.txt does not explain the command line, or its lines do not end in CR LF")
endif()
message(STATUS "1 passed, 0 failed: ${PACKAGE}.zip holds ${contents}")
