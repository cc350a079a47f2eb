# Sound output through Qt Multimedia: a module of its own (data/libapp_sound_qt.so beside the
# application image), loaded with dlopen on the first sound a game makes. It implements the
# interfaces of sound_output.h, defined wholly in that header, and links nothing of the app.
add_library(app_sound_qt MODULE ${CMAKE_CURRENT_LIST_DIR}/sound_qt/qt_sound_output.cpp)
kv_app_headers(app_sound_qt core_client/sound_output.h base/async.h)
target_link_libraries(app_sound_qt PRIVATE kv_qt_options Qt6::Core Qt6::Multimedia)
set_target_properties(app_sound_qt PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/data
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

# The application's SoundFont, assets/sound/vqx_gm.sf2 of its asset bundle: Debian's General
# MIDI bank of csound-soundfont (public domain), copied at build time and never committed.
find_file(KV_GM_SOUNDFONT sf_GMbank.sf2 PATHS /usr/share/sounds/sf2 NO_DEFAULT_PATH)
if(NOT KV_GM_SOUNDFONT)
  message(FATAL_ERROR "sf_GMbank.sf2 not found: install csound-soundfont (tools/install-deps.sh)")
endif()
set(KV_APP_SOUNDFONT ${CMAKE_BINARY_DIR}/bin/data/assets/sound/vqx_gm.sf2)
add_custom_command(OUTPUT ${KV_APP_SOUNDFONT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin/data/assets/sound
  COMMAND ${CMAKE_COMMAND} -E copy ${KV_GM_SOUNDFONT} ${KV_APP_SOUNDFONT}
  DEPENDS ${KV_GM_SOUNDFONT}
  VERBATIM)
add_custom_target(app_assets ALL DEPENDS ${KV_APP_SOUNDFONT})
set(KV_APP_SOUNDFONT ${KV_APP_SOUNDFONT} PARENT_SCOPE)

# The core client reaches kavrilo_core through its C interface alone (kavrilo_core_api:
# src/include/kavrilo_core.h), loaded at run time; whatever builds the application gets the
# library, the sound module and the SoundFont beside it.
target_link_libraries(app_core_client PUBLIC kavrilo_core_api ${CMAKE_DL_LIBS})
add_dependencies(app_core_client kavrilo_core app_sound_qt app_assets)
