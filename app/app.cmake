# The application image bin/data/libapp.so that the runner loads: the export of
# startup/image/app_image.cpp over every app library. Only kv_app_entry is visible.
add_library(app SHARED ${CMAKE_CURRENT_SOURCE_DIR}/startup/image/app_image.cpp)
target_link_libraries(app PRIVATE ${app_ui_libs} ${app_base_libs})
set_target_properties(app PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/data
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
