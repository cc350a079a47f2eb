#include <dlfcn.h>

#include <mutex>

#include "audio_render.h"
#include "fluidsynth_api.h"

#ifndef KV_FLUIDSYNTH_SONAME
#define KV_FLUIDSYNTH_SONAME "libfluidsynth.so.3"
#endif

namespace kv::audio {
namespace {

void silence(int, const char*, void*) {}

template <class F>
bool bind(void* library, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(library, name));
  return out != nullptr;
}

const FluidSynthApi* load() {
  void* library = dlopen(KV_FLUIDSYNTH_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  static FluidSynthApi api;
  const bool ok = bind(library, "new_fluid_settings", api.new_settings) &&
                  bind(library, "delete_fluid_settings", api.delete_settings) &&
                  bind(library, "fluid_settings_setnum", api.settings_setnum) &&
                  bind(library, "fluid_settings_setint", api.settings_setint) &&
                  bind(library, "fluid_settings_setstr", api.settings_setstr) &&
                  bind(library, "new_fluid_synth", api.new_synth) &&
                  bind(library, "delete_fluid_synth", api.delete_synth) &&
                  bind(library, "new_fluid_defsfloader", api.new_defsfloader) &&
                  bind(library, "fluid_sfloader_set_callbacks", api.sfloader_set_callbacks) &&
                  bind(library, "fluid_synth_add_sfloader", api.synth_add_sfloader) &&
                  bind(library, "fluid_synth_sfload", api.synth_sfload) &&
                  bind(library, "fluid_synth_write_float", api.synth_write_float) &&
                  bind(library, "new_fluid_player", api.new_player) &&
                  bind(library, "delete_fluid_player", api.delete_player) &&
                  bind(library, "fluid_player_add_mem", api.player_add_mem) &&
                  bind(library, "fluid_player_play", api.player_play) &&
                  bind(library, "fluid_set_log_function", api.set_log_function);
  // The library stays loaded for the life of the process even when an entry is missing: its
  // own threads or atexit handlers may already exist.
  if (!ok) return nullptr;
  // A game's damaged sound is no concern of the process's standard error. FluidSynth's own
  // one-time initialisation is not safe to race between two first synthesisers, so it runs
  // here, once, with a throw-away synthesiser.
  for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) api.set_log_function(level, &silence, nullptr);
  if (fluid_settings_t* settings = api.new_settings()) {
    api.delete_synth(api.new_synth(settings));
    api.delete_settings(settings);
  }
  return &api;
}

}  // namespace

const FluidSynthApi* fluidsynth_api() {
  static const FluidSynthApi* api = load();
  return api;
}

bool fluidsynth_loaded() {
  void* handle = dlopen(KV_FLUIDSYNTH_SONAME, RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return false;
  dlclose(handle);  // the reference the question took
  return true;
}

}  // namespace kv::audio
