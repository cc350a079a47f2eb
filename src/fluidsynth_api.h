// The MIDI synthesiser library, loaded when the first MIDI piece is rendered instead of with
// kavrilo_core: it and the libraries it pulls in are a large part of what a process would
// otherwise map at start-up, and most games never play MIDI. The entry points are looked up
// once, under a once-only initialiser, and kept for the life of the process; FluidSynth's log
// is switched off and its own one-time set-up done before anyone can use them.
#pragma once

#include <fluidsynth.h>

namespace kv::audio {

struct FluidSynthApi {
  decltype(&::new_fluid_settings) new_settings;
  decltype(&::delete_fluid_settings) delete_settings;
  decltype(&::fluid_settings_setnum) settings_setnum;
  decltype(&::fluid_settings_setint) settings_setint;
  decltype(&::fluid_settings_setstr) settings_setstr;
  decltype(&::new_fluid_synth) new_synth;
  decltype(&::delete_fluid_synth) delete_synth;
  decltype(&::new_fluid_defsfloader) new_defsfloader;
  decltype(&::fluid_sfloader_set_callbacks) sfloader_set_callbacks;
  decltype(&::fluid_synth_add_sfloader) synth_add_sfloader;
  decltype(&::fluid_synth_sfload) synth_sfload;
  decltype(&::fluid_synth_write_float) synth_write_float;
  decltype(&::new_fluid_player) new_player;
  decltype(&::delete_fluid_player) delete_player;
  decltype(&::fluid_player_add_mem) player_add_mem;
  decltype(&::fluid_player_play) player_play;
  decltype(&::fluid_set_log_function) set_log_function;
};

// The library's entry points, loading it on the first call; null when it cannot be loaded
// (a MIDI render then fails as any other failure does). Any thread.
const FluidSynthApi* fluidsynth_api();

}  // namespace kv::audio
