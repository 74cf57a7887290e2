# The README's sample of the demo is what the demo prints: runs kalder monitor
# --fresh in a scratch directory, as the demo runs it in the build directory,
# and finds every line of the README's sample block (the first block after "The
# demo replays") among the lines the program printed, on standard output or
# standard error.
#
#   cmake -DTOOL=kalder -DREADME=README.md -DWORK=dir -P readme_demo.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var TOOL README WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "readme_demo.cmake: ${var} not given")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${TOOL} monitor --fresh
                WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "kalder monitor --fresh: status ${status}\n${err}")
endif()
if(NOT EXISTS ${WORK}/kalder.log)
  message(FATAL_ERROR "kalder monitor --fresh wrote no kalder.log in its directory")
endif()

file(READ ${README} readme)
string(FIND "${readme}" "\nThe demo replays" at)
if(at LESS 0)
  message(FATAL_ERROR "${README}: no paragraph starting 'The demo replays'")
endif()
string(SUBSTRING "${readme}" ${at} -1 readme)
string(REGEX MATCH "\n```\n([^`]*)\n```\n" block "${readme}")
if(NOT block)
  message(FATAL_ERROR "${README}: no sample block after 'The demo replays'")
endif()
set(sample "${CMAKE_MATCH_1}")

# Lines as lists: a ";" in a line would split it, so it is replaced in all three.
string(REPLACE ";" "<semicolon>" printed "${out}\n${err}")
string(REPLACE ";" "<semicolon>" sample "${sample}")
string(REPLACE "\n" ";" printed "${printed}")
string(REPLACE "\n" ";" sample "${sample}")
set(missing "")
foreach(line IN LISTS sample)
  list(FIND printed "${line}" found)
  if(found LESS 0)
    string(APPEND missing "\n  ${line}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "${README}: sample lines the demo does not print:${missing}")
endif()
