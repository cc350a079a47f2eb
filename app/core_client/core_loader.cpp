/*
 * Chooses the GameCore at start-up and runs the steps around it so that a failure is logged and
 * the application goes on. loadCore waits for CoreLib::init and builds the native core, or the
 * fallback core when anything on that way throws. A native core then gets its flags set and its
 * SoundFont loading started, which nobody waits for. The continuations are attached to the
 * application object, so they run in its thread, while the SoundFont file is read in the thread
 * pool.
 */
#include "core_client/core_loader.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "core_client/app_assets.h"
#include "base/app_log.h"
#include "base/coroutine.h"
#include "core_client/core_api.h"
#include "core_client/fallback_game_core.h"
#include "core_client/native_game_core.h"

QFuture<GameCore*> loadCore(QObject* parent, CoreLib& lib, const QString& libraryPath) {
  CoreLib* core = &lib;
  QPointer<QObject> owner(parent);
  // The continuation takes the future instead of its value, so it also runs when init failed and
  // can choose the fallback.
  return lib.init(libraryPath).then(QCoreApplication::instance(), [core, owner, parent](QFuture<void> f) -> GameCore* {
    // The parent may be destroyed while the library loads; the core is then made without a parent
    // instead of with a dangling pointer.
    QObject* p = owner ? parent : nullptr;
    try {
      // The future is already finished, so this does not block; it rethrows the failure stored by
      // init.
      f.waitForFinished();
      auto* native = new NativeGameCore(core->api(), p);
      try {
        onCoreLoaded(*native);
      } catch (...) {
        // Without this, a core whose set-up failed would live on beside the fallback made below.
        delete native;
        throw;
      }
      return native;
    } catch (const AppError& e) {
      appLogError(QStringLiteral("Nạp lõi kavrilo_core"), e.text());
    } catch (const std::exception& e) {
      appLogError(QStringLiteral("Nạp lõi kavrilo_core"), QString::fromUtf8(e.what()));
    }
    // Reached only from the two handlers above, since success has already returned.
    auto* fallback = new FallbackGameCore(p);
    fallback->setJarReader(fallbackJarReader());
    return fallback;
  });
}

FallbackGameCore::JarReader& fallbackJarReader() {
  // One shared slot, empty until setFallbackJarReader fills it; loadCore reads it when it makes
  // the fallback, so a reader set later does not reach that core.
  static FallbackGameCore::JarReader reader;
  return reader;
}

void setFallbackJarReader(FallbackGameCore::JarReader reader) { fallbackJarReader() = std::move(reader); }

void onCoreLoaded(NativeGameCore& core) {
  EngineReady& ready = core.engineReady();
  ready.screens = ready.dark = ready.frameEvents = ready.sound = true;
  core.api().uiSetNative(true);
  // The returned future is dropped: the core is usable at once and the SoundFont follows when it
  // is ready.
  loadSoundFont(core.api());
}

QFuture<void> loadSoundFont(CoreApi& api, const QString& path) {
  const QString file = path.isEmpty() ? appAssetPath(QLatin1String(kSoundFontAsset)) : path;
  CoreApi* bridge = &api;
  auto failed = [](const QString& error) { appLog(QStringLiteral("Chưa nạp được bộ tiếng MIDI: ") + error); };
  // Through fromPool: the continuation is attached while the pool may be finishing the read (async.h).
  return corofuture::fromPool(QtConcurrent::run([file] {
           QFile f(file);
           if (!f.open(QIODevice::ReadOnly)) throw AppError(file + QStringLiteral(": ") + f.errorString());
           return f.readAll();
         }))
      .then(QCoreApplication::instance(),
            [bridge, failed](QFuture<QByteArray> read) {
              QByteArray bytes;
              try {
                bytes = read.result();
              } catch (const AppError& e) {
                failed(e.text());
                // Each path of this continuation returns a QFuture<void>, so unwrap() below can
                // flatten the nested future into one.
                return readyFuture();
              }
              QFuture<bool> installed;
              try {
                // A failure to make the call is caught here, while a failure carried by its reply
                // is caught in the continuation below.
                installed = bridge->vmAudioSoundfont(bytes);
              } catch (const AppError& e) {
                failed(e.text());
                return readyFuture();
              }
              return installed.then(QCoreApplication::instance(), [failed](QFuture<bool> r) {
                try {
                  // A false result is the library's answer, not an exception, so it needs its own
                  // log line.
                  if (!r.result()) appLog(QStringLiteral("Bộ tiếng MIDI lỗi định dạng"));
                } catch (const AppError& e) {
                  failed(e.text());
                }
              });
            })
      .unwrap();
}

QFuture<void> passDeviceIdentityToCore(GameCore* core, QFuture<CoreDeviceIdentity> identity) {
  QPointer<GameCore> target(core);
  return identity.then(QCoreApplication::instance(), [target](QFuture<CoreDeviceIdentity> f) {
    try {
      const CoreDeviceIdentity id = f.result();
      // The core may be gone by the time the identity arrives, and an empty deviceId is not passed
      // on.
      if (target && !id.deviceId.isEmpty()) target->setDeviceInfo(id.deviceId, id.kind, id.osLabel);
    } catch (const AppError& e) {
      appLogError(QStringLiteral("Đưa mã máy xuống lõi"), e.text());
    } catch (const std::exception& e) {
      appLogError(QStringLiteral("Đưa mã máy xuống lõi"), QString::fromUtf8(e.what()));
    }
  });
}
