# The fallback jar inspection inflates manifest and icon entries itself.
find_package(ZLIB REQUIRED)
target_link_libraries(app_library PUBLIC ZLIB::ZLIB)

# The widgets of the shell, the library and the play window call one another in longer chains
# than two passes over the static libraries resolve.
if(TARGET app_library_ui)
  set_property(TARGET app_library_ui PROPERTY LINK_INTERFACE_MULTIPLICITY 4)
endif()
