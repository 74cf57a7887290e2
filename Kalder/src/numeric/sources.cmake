# Numeric helpers: C-linkage conversions, angle helpers and rounding.
target_sources(kalder_objects PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/units.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/angles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/round.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trig.cpp
)
