// The remote screen viewer's session with one tab, apart from the widgets that draw it: the
// control-mode connection (a continuous RFB client; every connect is a new generation, so a
// socket that opens for an older one, or after the viewer closed, is closed at once), the pacing
// of its pictures and the statistics line, the user's pointer, PC keys and keypad keys as RFB
// input, restart and stop of the tab (a restart reconnects 4 s later) and the pause while the
// application is hidden. `changed` asks the page to rebuild; `toast` and `closeRequested` are
// the page's to show. UI thread only.
#pragma once

#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "cloud/cloud_records.h"
#include "cloud/frame_pacer.h"
#include "cloud/rfb_client.h"

class AccountController;
class ScreenSocket;
class TimerHandle;

// A view position to the framebuffer: each side floor(position / scale), clamped to the picture.
QPoint screenPointAt(double viewX, double viewY, double scale, int pictureWidth, int pictureHeight);
// The scale that fits the picture into the area (never below 0).
double screenFitScale(double areaWidth, double areaHeight, int pictureWidth, int pictureHeight);

// A PC key's keysym and whether its auto-repeat sends one more key down; none for the keys
// typed by their character.
struct PcKeyRule {
  std::uint32_t keysym;
  bool repeats;
};
std::optional<PcKeyRule> pcKeyRule(int qtKey, bool keypadModifier);
// A keypad key code's keysym; none for codes the keypad does not send. Del (127) sends BackSpace.
std::optional<std::uint32_t> keypadKeysym(int code);

class TabScreenSession final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TabScreenSession)

 public:
  static constexpr int kRestartWaitMs = 4000;
  static constexpr int kStatsMs = 1000;
  static constexpr int kRepeatDelayMs = 400;
  static constexpr int kRepeatMs = 80;
  // Opens the tab's screen socket in control mode.
  using Opener = std::function<QFuture<std::shared_ptr<ScreenSocket>>(const QString& tabId)>;
  using ActionRunner = std::function<QFuture<void>(const QString& tabId, CloudTabAction action)>;

  // Through the account's authorised calls.
  TabScreenSession(AccountController& account, CloudTab tab, QObject* parent = nullptr);
  TabScreenSession(Opener opener, ActionRunner runAction, CloudTab tab, QObject* parent = nullptr);
  ~TabScreenSession() override;

  // Counts as an open game screen, starts the statistics and connects.
  void start();
  // (Re)opens the session: the old client is closed, the queue cleared.
  void connectScreen();
  // Everything stops; later answers drop themselves. Also done by the destructor.
  void close();

  const CloudTab& tab() const { return m_tab; }
  RfbClient* client() const { return m_client; }
  const std::optional<QString>& errorText() const { return m_error; }
  bool busy() const { return m_busy; }
  bool appHidden() const { return m_appHidden; }
  bool closed() const { return m_closed; }
  int generation() const { return m_generation; }
  FramePacer& pacer() { return m_pacer; }
  const std::optional<QString>& statsLine() const { return m_stats.line(); }
  // Turning it off takes the line away at once; turned on, it shows from the next second after
  // a whole second was sampled.
  void setShowStats(bool show);
  // The current connection's own picture is on screen: no failure, connected, and a picture
  // presented since it began. Else the overlay stands in for the screen.
  bool showsPicture() const;
  // The subtitle's size: the picture's once there is one, else the tab's configured one.
  QString sizeText() const;

  // Pointer at a framebuffer position, pressed; release sends the last one unpressed.
  void pointerPress(QPoint at);
  void pointerRelease();
  bool pointerHeld() const { return m_pendingPointer.has_value(); }
  // A PC key event; false when it is not the viewer's (passed on).
  bool pcKey(int qtKey, bool keypadModifier, const QString& text, bool down, bool autoRepeat);
  void keypadKey(int code, bool down);
  int heldKeypadKeys() const { return int(m_held.size()); }
  void setAppHidden(bool hidden);
  // Restart or stop of the tab; the page asked for confirmation before.
  void runAction(CloudTabAction action);
  bool restartWaiting() const { return m_restartWait != nullptr; }

 Q_SIGNALS:
  void changed();
  void toast(const QString& text, bool success);
  void closeRequested();

 private:
  void opened(int generation, QFuture<std::shared_ptr<ScreenSocket>> opening);
  void dropClient();
  void onClientChanged();
  void statsTick();
  void repeatKey(std::uint32_t keysym, int delayMs);
  struct Look {
    RfbState state;
    int width;
    int height;
    bool operator==(const Look&) const = default;
  };

  Opener m_opener;
  ActionRunner m_runAction;
  CloudTab m_tab;
  QElapsedTimer m_pageClock;
  FramePacer m_pacer;
  ScreenStats m_stats;
  bool m_showStats = false;
  bool m_started = false;
  bool m_closed = false;
  bool m_busy = false;
  bool m_appHidden = false;
  RfbClient* m_client = nullptr;  // owned; deleted later, as it may be notifying
  quint64 m_clientSerial = 0;
  int m_generation = 0;
  std::optional<QString> m_error;
  std::optional<Look> m_lastLook;
  std::optional<QPoint> m_pendingPointer;
  QHash<std::uint32_t, std::shared_ptr<TimerHandle>> m_held;
  std::unique_ptr<TimerHandle> m_statsTimer;
  std::unique_ptr<TimerHandle> m_restartWait;
};
