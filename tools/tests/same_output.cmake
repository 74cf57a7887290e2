# Runs every case of a table of kalder command lines (TABLE) and compares what
# the program prints with the table: the same table for every system's build, so
# that `time` and `convert` are seen to print the same everywhere, byte for byte.
#
#   cmake -DTOOL=kalder -DEMULATOR="wine|..." -DTABLE=same_output.txt
#         -DLEAP_LIST=leap-seconds.list -DWORK=dir -P same_output.cmake
#
# The table: "$ ARGS" starts a case (split as a POSIX shell does, quotes kept
# together; @LEAP_LIST@ is the test's leap-second list); the lines after it are
# its standard output, except "< TEXT" (a line of standard input), "! TEXT" (a
# line of standard error; when a case has none its standard error is not
# compared) and "= N" (the exit status, 0 when not given). Blank lines and lines
# starting with "#" between cases are skipped.
cmake_minimum_required(VERSION 3.25)

foreach(var TOOL TABLE LEAP_LIST WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "same_output.cmake: ${var} not given")
  endif()
endforeach()
string(REPLACE "|" ";" emulator "${EMULATOR}")
file(MAKE_DIRECTORY ${WORK})

set(failures 0)
set(cases 0)

function(run_case)
  if(NOT DEFINED case_args)
    return()
  endif()
  math(EXPR n "${cases} + 1")
  set(cases ${n} PARENT_SCOPE)
  string(REPLACE "@LEAP_LIST@" "${LEAP_LIST}" line "${case_args}")
  separate_arguments(args UNIX_COMMAND "${line}")
  file(WRITE ${WORK}/stdin.txt "${case_in}")
  execute_process(COMMAND ${emulator} ${TOOL} ${args}
    INPUT_FILE ${WORK}/stdin.txt
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status
    TIMEOUT 60)
  set(problems "")
  if(NOT "${status}" STREQUAL "${case_status}")
    string(APPEND problems "  exit status ${status}, expected ${case_status}\n")
  endif()
  if(NOT "${out}" STREQUAL "${case_out}")
    string(APPEND problems "  standard output:\n${out}  expected:\n${case_out}")
  endif()
  if(case_check_err AND NOT "${err}" STREQUAL "${case_err}")
    string(APPEND problems "  standard error:\n${err}  expected:\n${case_err}")
  endif()
  if(problems)
    message("FAIL: kalder ${line}\n${problems}")
    math(EXPR f "${failures} + 1")
    set(failures ${f} PARENT_SCOPE)
  endif()
endfunction()

# Read line by line, keeping empty lines and semicolons as they are.
file(READ ${TABLE} table)
string(REPLACE ";" "\\;" table "${table}")
string(REPLACE "\n" ";" lines "${table}")
foreach(raw IN LISTS lines)
  string(REPLACE "\\;" ";" text "${raw}")
  if(text MATCHES "^\\$ (.*)$")
    run_case()
    set(case_args "${CMAKE_MATCH_1}")
    set(case_in "")
    set(case_out "")
    set(case_err "")
    set(case_check_err FALSE)
    set(case_status 0)
  elseif(NOT DEFINED case_args)
    # Before the first case: comments and blank lines only.
  elseif(text MATCHES "^< (.*)$")
    string(APPEND case_in "${CMAKE_MATCH_1}\n")
  elseif(text MATCHES "^! (.*)$")
    string(APPEND case_err "${CMAKE_MATCH_1}\n")
    set(case_check_err TRUE)
  elseif(text MATCHES "^= ([0-9]+)$")
    set(case_status ${CMAKE_MATCH_1})
  elseif(text STREQUAL "" OR text MATCHES "^#")
    # Between cases.
  else()
    string(APPEND case_out "${text}\n")
  endif()
endforeach()
run_case()

if(cases EQUAL 0)
  message(FATAL_ERROR "${TABLE}: no cases")
endif()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} of ${cases} cases differ")
endif()
message(STATUS "${cases} cases as expected")
