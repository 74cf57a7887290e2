# Compiles and runs the C consumer with the flags pkg-config gives for kalder.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(ENV{PKG_CONFIG_PATH} ${PREFIX}/${LIBDIR}/pkgconfig)
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs kalder
  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know kalder")
endif()
execute_process(COMMAND ${PKG_CONFIG} --modversion kalder
  OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT version STREQUAL "45.6.0.1")
  message(FATAL_ERROR "kalder.pc has version '${version}'")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
separate_arguments(cflags UNIX_COMMAND "${CFLAGS}")
separate_arguments(ldflags UNIX_COMMAND "${LDFLAGS}")
# A Windows consumer finds Kalder.dll beside it; elsewhere the rpath points at
# the installed library.
if(EMULATOR)
  set(program ${WORK}/consumer_c.exe)
  set(rpath "")
  # As a mingw-w64 host links, -static (in LDFLAGS, as the test programs have
  # it): kalder.pc's Libs must name the import library so that it is found then.
  file(GLOB dlls ${PREFIX}/bin/*.dll)
  file(COPY ${dlls} DESTINATION ${WORK})
else()
  set(program ${WORK}/consumer_c)
  set(rpath -Wl,-rpath,${PREFIX}/${LIBDIR})
endif()
execute_process(
  COMMAND ${C} ${cflags} ${SOURCE}/consumer.c -o ${program} ${flags} ${ldflags} ${rpath}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "C consumer failed to build with pkg-config flags")
endif()
execute_process(COMMAND ${EMULATOR} ${program} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "C consumer failed: ${rc}")
endif()
