target_sources(kalder_objects PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/shared_handle.cpp
)
