# The window channel's codec and the shared command-line rule, used by the application
# (through app_startup) and by the runner program, which links nothing else of the application.
add_library(app_channel STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/startup/channel/channel_codec.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/startup/channel/file_argument.cpp)
target_include_directories(app_channel PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(app_channel PUBLIC kv_qt_options Qt6::Core)
target_link_libraries(app_startup PUBLIC app_channel)
