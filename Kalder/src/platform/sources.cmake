# The platform layer: one header per service here, one implementation per
# platform in posix/ or windows/, of which the build takes exactly one.
set(kalder_platform_services
  cancellation.cpp
  clock.cpp
  debug_console.cpp
  log_file.cpp
  module_entry.cpp
  recursive_lock.cpp
  text_format.cpp
  write_guard.cpp)
if(WIN32)
  set(kalder_platform_dir ${CMAKE_CURRENT_LIST_DIR}/windows)
  # Which paths name a device, for the log file, is Kalder/common's; the heap
  # of MSVC-built hosts, for the MSVC-ABI layer.
  set(kalder_platform_extras process_heap.cpp)
else()
  set(kalder_platform_dir ${CMAKE_CURRENT_LIST_DIR}/posix)
  # The developer console that stands in for the debugger (the console socket,
  # or standard error when asked for), the code-page conversion that stands in
  # for the system's; the rule for symbolic links on the log file's path is
  # Kalder/common's.
  set(kalder_platform_extras console_socket.cpp stderr_console.cpp utf16.cpp)
endif()
list(TRANSFORM kalder_platform_services PREPEND ${kalder_platform_dir}/)
list(TRANSFORM kalder_platform_extras PREPEND ${kalder_platform_dir}/)
target_sources(kalder_objects PRIVATE ${kalder_platform_services} ${kalder_platform_extras})
