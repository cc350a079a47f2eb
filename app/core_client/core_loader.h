// The start-up steps around the core library: `loadCore`, which main runs once and which
// yields the process's GameCore (the engine when kavrilo_core loaded and linked, else the
// fallback, never a failure); `onCoreLoaded`, which turns on what the engine offers and starts
// handing it the SoundFont; and `passDeviceIdentityToCore`, which the services wiring starts
// once the stores are loaded. Failures are logged, never shown.
#pragma once

#include <QFuture>
#include <QObject>
#include <QString>

#include "core_client/core_lib.h"
#include "core_client/fallback_game_core.h"
#include "core_client/game_core.h"

class NativeGameCore;

inline constexpr const char* kSoundFontAsset = "assets/sound/vqx_gm.sf2";

// The core is made with parent as its QObject parent (the services keep it for the process).
QFuture<GameCore*> loadCore(QObject* parent = nullptr, CoreLib& lib = CoreLib::instance(),
                            const QString& libraryPath = CoreLib::defaultLibraryPath());

// The jar reader loadCore gives the fallback core: the game library's own zip and manifest
// reading, set by the start before loadCore (this layer cannot see the library). UI thread.
void setFallbackJarReader(FallbackGameCore::JarReader reader);
FallbackGameCore::JarReader& fallbackJarReader();

// Sets the engine-ready flags, leaves built-in screens to the application (ui_set_native)
// and starts loadSoundFont. Throws CoreError when the library refuses.
void onCoreLoaded(NativeGameCore& core);

// Hands the SoundFont asset to the library; never fails. Until it is in, MIDI is silence.
QFuture<void> loadSoundFont(CoreApi& api, const QString& path = {});

// The identity of this PC as the library hands it to games.
struct CoreDeviceIdentity {
  QString deviceId;
  QString kind;  // "Windows PC" in the service's terms
  QString osLabel;
};
// Waits for the identity and passes it to the core; never fails.
QFuture<void> passDeviceIdentityToCore(GameCore* core, QFuture<CoreDeviceIdentity> identity);
