# The fallback jar inspection inflates manifest and icon entries itself.
find_package(ZLIB REQUIRED)
target_link_libraries(app_library PUBLIC ZLIB::ZLIB)
