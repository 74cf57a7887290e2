# cmake -DNM=nm -DLIBRARY=libkalder.so -DSYMBOL_LISTS="a.symbols;b.symbols" -P check_symbols.cmake
execute_process(COMMAND ${NM} -D --defined-only --demangle ${LIBRARY}
  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()

string(REPLACE "\n" ";" lines "${out}")
set(actual "")
foreach(line IN LISTS lines)
  # "<address> <type> <name>"; absolute version-node symbols have type A.
  if(line MATCHES "^[0-9a-fA-F]+ ([A-Za-z]) (.+)$")
    if(NOT CMAKE_MATCH_1 STREQUAL "A")
      list(APPEND actual "${CMAKE_MATCH_2}")
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES actual)
list(SORT actual)

set(expected "")
foreach(f IN LISTS SYMBOL_LISTS)
  file(STRINGS ${f} names)
  foreach(name IN LISTS names)
    if(NOT name STREQUAL "" AND NOT name MATCHES "^#")
      list(APPEND expected "${name}")
    endif()
  endforeach()
endforeach()
list(SORT expected)

set(extra ${actual})
list(REMOVE_ITEM extra ${expected})
set(missing ${expected})
list(REMOVE_ITEM missing ${actual})
if(extra OR missing)
  list(JOIN extra "\n  " extra_text)
  list(JOIN missing "\n  " missing_text)
  message(FATAL_ERROR "exported symbols differ from the lists\n"
    "exported but not listed:\n  ${extra_text}\n"
    "listed but not exported:\n  ${missing_text}")
endif()
list(LENGTH actual n)
message(STATUS "${n} exported symbols, as listed")
