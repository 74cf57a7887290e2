# kalder_split_debug(<target>): with KALDER_SPLIT_DEBUG (the Windows release
# presets), the target's debug information is moved into <file>.debug once it is
# linked, and the binary, stripped, names that file in its .gnu_debuglink, where
# gdb and other debuggers look for it (beside the binary). The .debug files are
# installed as the component "debug", the -dbg zip.
option(KALDER_SPLIT_DEBUG "Move each binary's debug information into a .debug file beside it" OFF)

function(kalder_split_debug target)
  if(NOT KALDER_SPLIT_DEBUG)
    return()
  endif()
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "KALDER_SPLIT_DEBUG needs objcopy (binutils)")
  endif()
  set(binary $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${binary} ${binary}.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${binary}.debug ${binary}
    COMMENT "Debug information of ${target} into $<TARGET_FILE_NAME:${target}>.debug"
    VERBATIM)
  install(FILES ${binary}.debug DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT debug)
endfunction()
