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
execute_process(
  COMMAND ${C} ${cflags} ${SOURCE}/consumer.c -o ${WORK}/consumer_c ${flags} ${ldflags}
    -Wl,-rpath,${PREFIX}/${LIBDIR}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "C consumer failed to build with pkg-config flags")
endif()
execute_process(COMMAND ${WORK}/consumer_c RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "C consumer failed: ${rc}")
endif()
