// What the home tests share: the services of a main window over a fresh data folder (library,
// settings, running games, a coordinator over its own procs folder, a scripted account and
// core), a library written straight to library.json, and the window that shows the home.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "app/common/stand_in_account_controller.h"
#include "library/library_store.h"
#include "play_test_support.h"
#include "kit/app_scope.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "shell/ui/home_shell.h"
#include "kit/overlay_host.h"
#include "kit/toast.h"
#include "startup/window_coordinator.h"

namespace hometest {

using playtest::await;
using playtest::settle;
using playtest::waitUntil;

struct Game {
  QString id;
  QString name;
  QString fileName;
  std::optional<qint64> playedAt;  // Unix ms
  qint64 addedAt = 1'700'000'000'000;
};

// A main window's services; the library holds the games given to write().
struct HomeServices {
  QTemporaryDir dir;
  AppServices services;
  playtest::ScriptedCore core;
  std::unique_ptr<LibraryStore> library;
  std::unique_ptr<AppSettings> settings;
  RunningGames running;
  StandInAccountController account;
  std::unique_ptr<WindowCoordinator> coordinator;

  QString libraryFolder() const { return dir.filePath(QStringLiteral("library")); }
  QString procs() const { return dir.filePath(QStringLiteral("procs")); }

  explicit HomeServices(const QList<Game>& games = {}) {
    QDir().mkpath(libraryFolder() + QStringLiteral("/games"));
    QDir().mkpath(procs());
    Json list = Json::array();
    for (const Game& g : games) {
      GameEntry e;
      e.id = g.id;
      e.name = g.name;
      e.midletName = g.name;
      e.fileName = g.fileName.isEmpty() ? g.id + QStringLiteral(".jar") : g.fileName;
      e.jarPath = libraryFolder() + QStringLiteral("/games/") + g.id + QStringLiteral(".jar");
      e.sizeBytes = 10240;
      e.addedAt = Timestamp::fromMicros((g.addedAt) * 1000);
      if (g.playedAt) e.lastPlayedAt = Timestamp::fromMicros((*g.playedAt) * 1000);
      list.push_back(e.toJson());
      QFile jar(*e.jarPath);
      EXPECT_TRUE(jar.open(QIODevice::WriteOnly));
      jar.write("jar");
    }
    QFile f(libraryFolder() + QStringLiteral("/library.json"));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(list.dump(2)));
    f.close();
    library = std::make_unique<LibraryStore>(libraryFolder());
    settings = std::make_unique<AppSettings>(JsonFileStore(dir.filePath(QStringLiteral("prefs.json"))));
    await(library->load());
    await(settings->load());
    coordinator = std::make_unique<WindowCoordinator>(procs(), std::nullopt, false);
    services.core = &core;
    services.launcher = &playGameLauncher();
    services.playChrome = &shellPlayWindowChrome();
    services.library = library.get();
    services.settings = settings.get();
    services.runningGames = &running;
    services.account = &account;
    services.coordinator = coordinator.get();
  }
  ~HomeServices() {
    await(running.stopAll());
    waitForQueuedWrites(std::chrono::milliseconds(5000));
    settle();
  }
  // Registers a running game here with a scripted session.
  std::shared_ptr<playtest::ScriptedSession> run(const QString& id) {
    auto s = std::make_shared<playtest::ScriptedSession>();
    running.add(RunningGame{id, s, QSize(240, 320)});
    return s;
  }
  QStringList fileOrder() const {
    QFile f(libraryFolder() + QStringLiteral("/library.json"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const Json list = Json::parse(f.readAll().toStdString(), nullptr, false);
    QStringList ids;
    if (!list.is_array()) return ids;
    for (const Json& e : list) ids.append(QString::fromStdString(e.value("id", std::string())));
    return ids;
  }
};

// The main window's content: the overlay over the home's page stack, with the service scope.
struct HomeWindow {
  std::unique_ptr<OverlayHost> host;
  PageStack* stack = nullptr;
  HomeShell* shell = nullptr;
  int exitCode = -1;

  HomeWindow(HomeServices& s, HomePages pages = {}, QSize size = {900, 700}) {
    ensureAppFonts();
    themeController().setDark(false, false);
    host = std::make_unique<OverlayHost>();
    AppScope::attach(host.get(), &s.services);
    if (!pages.exitProcess) pages.exitProcess = [this](int code) { exitCode = code; };
    stack = makeMainWindowHome(&s.services, std::move(pages));
    shell = stack->findChild<HomeShell*>();
    host->setBase(stack);
    host->resize(size);
    host->show();
    settle();
  }
  ~HomeWindow() {
    host.reset();
    settle();
  }
};

// The toast shown now, or an empty text.
inline QString toastText() {
  const std::shared_ptr<ActiveToast> t = currentToast();
  return t && !t->isDismissing() ? t->text() : QString();
}

}  // namespace hometest
