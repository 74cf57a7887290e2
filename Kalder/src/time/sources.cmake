target_sources(kalder_objects PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CENTime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/civil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/leading_number.cpp
)
