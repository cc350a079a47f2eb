// The routing of PC keys, on-screen keypad keys and mouse-wheel notches to the phone keys of
// the running game. The core repeats held keys by itself, so every press sends exactly one
// key-down and one key-up; the key-up carries the code sent at the key-down, whatever the key
// map says by then. Order for a PC key: the sleep key "\" first (it toggles sleep even while a
// text field has the focus), then the user's key map, then the built-in defaults. A press that
// wakes a sleeping game only wakes it. UI thread only.
#pragma once

#include <QHash>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

#include "play/pc_keys.h"
#include "base/app_clock.h"

class CoreSession;

// What the routing needs of its play page.
class KeyInputHost {
 public:
  virtual ~KeyInputHost() = default;
  // The session keys go to; null before it starts or after it failed.
  virtual std::shared_ptr<CoreSession> keySession() const = 0;
  virtual bool isAsleep() const = 0;
  // Leaves sleep when asleep and re-arms the sleep timer; true when the game was asleep.
  virtual bool wake() = 0;
  virtual void sleep(bool forced) = 0;
  // The keyboard focus is inside an editable text field of the page.
  virtual bool textFieldFocused() const = 0;
  // The phone key the user's key map gives the physical key, or none.
  virtual std::optional<int> mappedKeyCode(qint64 physical) const = 0;
};

enum class KeyPhase { Down, Up, Repeat };

class KeyInput final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(KeyInput)

 public:
  explicit KeyInput(KeyInputHost* host, QObject* parent = nullptr);
  ~KeyInput() override;

  // True when the event was handled (it stops at the page).
  bool onKey(KeyPhase phase, const PcKey& key);
  // A cell of the on-screen keypad: first press (down) and last release.
  void onKeypadKey(int code, bool down);
  // A scroll over the game area, in the toolkit-neutral sense: dy > 0 scrolls down.
  void onWheel(double dx, double dy);
  // Key-ups for every held PC key and the pending wheel key, to s when given; empties the
  // held tables (held on-screen keys get no key-up here).
  void releaseAllKeys(const std::shared_ptr<CoreSession>& s);
  // Forgets the held PC keys without sending anything (the session went away).
  void forgetHeldKeys() { m_heldPc.clear(); }
  void cancelWheel();

  const QHash<qint64, int>& heldPcKeys() const { return m_heldPc; }
  const QSet<int>& heldKeypadKeys() const { return m_heldKeypad; }
  bool anyKeyHeld() const { return !m_heldPc.isEmpty() || !m_heldKeypad.isEmpty(); }
  std::optional<int> pendingWheelKey() const { return m_wheelKey; }

 private:
  KeyInputHost* m_host;
  QHash<qint64, int> m_heldPc;
  QSet<int> m_heldKeypad;
  std::optional<int> m_wheelKey;
  std::weak_ptr<CoreSession> m_wheelSession;
  std::unique_ptr<TimerHandle> m_wheelTimer;
};

// The wheel's release time after the last notch.
inline constexpr int kWheelReleaseMs = 25;
