# Installs the library's runtime component and the tool's into a scratch prefix and runs the installed
# kalder from outside the build tree: it must find the installed libkalder through
# its relative run path, with no LD_LIBRARY_PATH. The tool's man pages and bash
# completion must be installed with it, where man and bash-completion look.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DMAN_PAGES=kalder.1;... -DMANDIR=share/man
#         -DDATADIR=share -DGZIP=0|1 -P install_tool.cmake
file(REMOVE_RECURSE "${PREFIX}")
foreach(component runtime tool)
  execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                          --component ${component}
                  RESULT_VARIABLE rc OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install of ${component} failed: ${rc}")
  endif()
endforeach()
set(tool "${PREFIX}/bin/kalder")
if(NOT EXISTS "${tool}")
  message(FATAL_ERROR "no ${tool} after install")
endif()
# Somewhere else, and with the build tree's library out of reach.
set(ENV{LD_LIBRARY_PATH} "")
execute_process(COMMAND "${tool}" --version WORKING_DIRECTORY "${PREFIX}/.."
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "kalder 45.6.0.1\n")
  message(FATAL_ERROR "installed kalder --version: status ${rc}, '${out}' '${err}'")
endif()
execute_process(COMMAND ldd "${tool}" OUTPUT_VARIABLE ldd RESULT_VARIABLE rc)
string(REGEX MATCH "libkalder[^\n]*" line "${ldd}")
if(NOT line MATCHES "=> ${PREFIX}/")
  message(FATAL_ERROR "installed kalder does not use the installed library: ${line}")
endif()
execute_process(COMMAND "${tool}" monitor --no-log --format tsv WORKING_DIRECTORY "${PREFIX}/.."
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_QUIET)
if(NOT rc EQUAL 0 OR NOT out MATCHES "\tGPRMC\t2026-11-29T00:00:00.250Z\t2447\t")
  message(FATAL_ERROR "installed kalder monitor: status ${rc}")
endif()
set(installed "${PREFIX}/${DATADIR}/bash-completion/completions/kalder")
foreach(page IN LISTS MAN_PAGES)
  if(GZIP)
    list(APPEND installed "${PREFIX}/${MANDIR}/man1/${page}.gz")
  else()
    list(APPEND installed "${PREFIX}/${MANDIR}/man1/${page}")
  endif()
endforeach()
foreach(file IN LISTS installed)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "no ${file} after install")
  endif()
endforeach()
message(STATUS "installed kalder runs from ${PREFIX}: ${line}")
