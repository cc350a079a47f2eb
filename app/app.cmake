# The application image bin/data/libapp.so that the runner loads: the export of
# image/app_image.cpp over the composition root. Only kv_app_entry is visible.
add_library(app SHARED ${CMAKE_CURRENT_SOURCE_DIR}/image/app_image.cpp)
target_link_libraries(app PRIVATE app_image)
set_target_properties(app PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/data
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
# The layers' static libraries are compiled with default visibility (their tests link them):
# without this their ten thousand symbols were exported too, and each reference among them was
# a symbol the loader looked up through every library of the process as the runner loaded the
# image.
if(NOT WIN32 AND NOT APPLE)
  target_link_options(app PRIVATE LINKER:--exclude-libs,ALL)
endif()
