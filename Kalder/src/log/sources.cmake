target_sources(kalder_objects PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/console_sink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_sink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hooks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shared_handle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/status_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/status_log_imp.cpp
)
if(WIN32)
  # The log objects as plain functions, for the MSVC-ABI layer.
  target_sources(kalder_objects PRIVATE ${CMAKE_CURRENT_LIST_DIR}/status_log_handle.cpp)
endif()
