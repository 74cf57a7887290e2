# Configures and builds the host project SOURCE against the Kalder installed at
# PREFIX, with the compilers and flags of the build under test, then runs each of
# PROGRAMS (comma-separated) from it. A cross build passes its TOOLCHAIN file and
# the EMULATOR that runs its programs (a ;-list); a Windows host gets the
# installed Kalder.dll beside it, where the loader looks first.
file(REMOVE_RECURSE ${WORK})
set(toolchain_args "")
if(TOOLCHAIN)
  set(toolchain_args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -G ${GENERATOR}
    ${toolchain_args}
    -DCMAKE_PREFIX_PATH=${PREFIX}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${C}
    "-DCMAKE_CXX_FLAGS=${CXXFLAGS}" "-DCMAKE_C_FLAGS=${CFLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LDFLAGS}"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring ${SOURCE} against the installed package failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building ${SOURCE} against the installed package failed")
endif()
string(REPLACE "," ";" programs "${PROGRAMS}")
file(GLOB dlls ${PREFIX}/bin/*.dll)
if(dlls)
  file(COPY ${dlls} DESTINATION ${WORK})
endif()
foreach(program IN LISTS programs)
  if(EXISTS ${WORK}/${program}.exe)
    set(program ${program}.exe)
  endif()
  execute_process(COMMAND ${EMULATOR} ${WORK}/${program} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${program} against the installed package failed: ${rc}")
  endif()
endforeach()
