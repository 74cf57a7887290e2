# Dumps the binary interface of libkalder.so with abidw and either compares it
# with the committed baseline (MODE=check) or replaces the baseline (MODE=update).
#
#   cmake -DMODE=check|update -DABIDW=... -DABIDIFF=... -DLIBRARY=<libkalder.so>
#         -DHEADERS=<dir;dir> -DBASELINE=<libkalder.abi> -DWORK=<dir>
#         [-DSKIP=<reason>] -P abi_check.cmake
#
# Only what the library exports is dumped (--exported-interfaces-only): its ELF
# symbols, and the types of the exported classes and functions with their
# layouts and virtual tables. Source locations, the build directory and the
# corpus path are left out, so that moving the tree or editing a comment changes
# nothing. What does change the dump is the compiler and its flags: the types come
# from the debug information (-g), and clang describes the same destructors
# differently from GCC. The baseline is made from GCC's Debug build and checked in
# GCC builds with debug information (see CMakeLists.txt).

set(options --no-corpus-path --no-show-locs --no-comp-dir-path --exported-interfaces-only
  --drop-private-types)
foreach(dir IN LISTS HEADERS)
  list(APPEND options --headers-dir ${dir})
endforeach()

if(SKIP)
  message("ABI check skipped: ${SKIP}")
  return()
endif()
if(NOT ABIDW OR NOT EXISTS "${ABIDW}")
  if(MODE STREQUAL "update")
    message(FATAL_ERROR "abidw not found: install abigail-tools (apt-get install abigail-tools)")
  endif()
  message("ABI check skipped: abidw/abidiff not installed (Debian package abigail-tools)")
  return()
endif()

file(MAKE_DIRECTORY ${WORK})
set(current ${WORK}/libkalder.current.abi)
execute_process(COMMAND ${ABIDW} ${options} --out-file ${current} ${LIBRARY}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "abidw failed on ${LIBRARY} (${rc})")
endif()

if(MODE STREQUAL "update")
  file(COPY_FILE ${current} ${BASELINE})
  message(STATUS "ABI baseline written to ${BASELINE}: commit it and say why the interface changed")
  return()
endif()

if(NOT ABIDIFF OR NOT EXISTS "${ABIDIFF}")
  message("ABI check skipped: abidiff not installed (Debian package abigail-tools)")
  return()
endif()
if(NOT EXISTS ${BASELINE})
  message(FATAL_ERROR "no ABI baseline at ${BASELINE}: scripts/abi-baseline.sh makes it")
endif()
# Any difference fails, additions included: abidiff's exit status has bit 2 for
# a change and bit 3 for an incompatible one.
execute_process(COMMAND ${ABIDIFF} --no-show-locs --exported-interfaces-only ${BASELINE} ${current}
  RESULT_VARIABLE rc OUTPUT_VARIABLE report ERROR_VARIABLE report)
if(NOT rc EQUAL 0)
  message("${report}")
  message(FATAL_ERROR
    "libkalder.so's binary interface differs from ${BASELINE} (abidiff status ${rc}).\n"
    "If the change is deliberate, run scripts/abi-baseline.sh and commit the new "
    "baseline with a message that says why; hosts built against the old headers "
    "may break.")
endif()
message(STATUS "binary interface unchanged")
