/*
 * Turns key, keypad and wheel events into key-downs and key-ups on the current session, and
 * remembers what is down so that it can be released later. A PC key's phone code is fixed at its
 * press and looked up by physical key at its release. A wheel notch has no release of its own, so
 * a timer supplies one, and the session it went to is held weakly in case the game ends first.
 */
#include "play/key_input.h"

#include <cmath>

#include "core_client/game_core.h"

KeyInput::KeyInput(KeyInputHost* host, QObject* parent) : QObject(parent), m_host(host) {}

KeyInput::~KeyInput() = default;

bool KeyInput::onKey(KeyPhase phase, const PcKey& key) {
  const std::shared_ptr<CoreSession> session = m_host->keySession();
  if (!session) return false;
  if (isBackslashKey(key)) {
    // Repeats and the release are swallowed too, so holding the key toggles sleep once.
    if (phase == KeyPhase::Down) {
      if (m_host->isAsleep()) m_host->wake();
      else m_host->sleep(true);
    }
    return true;
  }
  // A modifier pressed alone leaves the game asleep; this test must come before the wake() call
  // below.
  if (phase == KeyPhase::Down && m_host->isAsleep() && isModifierKey(key)) return false;
  // The waking press is not entered in m_heldPc, so its repeats and its release find nothing there
  // and go back unhandled.
  if (phase == KeyPhase::Down && m_host->wake()) return true;
  if (phase == KeyPhase::Up) {
    const auto it = m_heldPc.constFind(key.physical);
    if (it == m_heldPc.cend()) return false;
    const int code = *it;
    m_heldPc.erase(it);
    session->keyUp(code);
    // A release counts as use and re-arms the sleep timer, but it must not wake a game that went
    // to sleep while the key was held.
    if (!m_host->isAsleep()) m_host->wake();
    return true;
  }
  if (phase == KeyPhase::Repeat) return m_heldPc.contains(key.physical);
  std::optional<int> code = m_host->mappedKeyCode(key.physical);
  if (!code) code = pcKeyCode(key);
  // A text field keeps the keys that edit it; a soft key that types nothing (F1, F2) is no use
  // to it and still reaches the game, whose commands sit on the soft keys.
  if (m_host->textFieldFocused()) {
    // Codes up to 31 are control characters, such as the carriage return (13) of Enter, and do not
    // count as typed text.
    const bool typesText = key.text.size() == 1 && key.text.at(0).unicode() > 31;
    const bool softKey = code && (*code == phonekey::kSoftLeft || *code == phonekey::kSoftRight);
    if (!softKey || typesText) return false;
  }
  if (!code) return false;
  m_heldPc.insert(key.physical, *code);
  session->keyDown(*code);
  return true;
}

void KeyInput::onKeypadKey(int code, bool down) {
  if (down && m_host->wake()) return;
  if (down) {
    m_heldKeypad.insert(code);
  } else if (m_heldKeypad.remove(code) && !m_host->isAsleep()) {
    m_host->wake();
  }
  const std::shared_ptr<CoreSession> session = m_host->keySession();
  if (!session) return;
  if (down) session->keyDown(code);
  else session->keyUp(code);
}

void KeyInput::onWheel(double dx, double dy) {
  const std::shared_ptr<CoreSession> session = m_host->keySession();
  if (!session) return;
  if (m_host->wake()) return;
  if (dx == 0 && dy == 0) return;
  int code;
  // The larger movement wins and a tie goes to the vertical: dx 3 with dy -3 gives the up key.
  if (std::abs(dy) >= std::abs(dx)) code = dy > 0 ? phonekey::kDown : phonekey::kUp;
  else code = dx > 0 ? phonekey::kRight : phonekey::kLeft;
  // A notch that comes before the last one's release ends that key first, on the session that
  // received it, so the game sees two presses.
  if (m_wheelKey) {
    if (const std::shared_ptr<CoreSession> previous = m_wheelSession.lock()) previous->keyUp(*m_wheelKey);
    m_wheelKey.reset();
  }
  m_wheelTimer.reset();
  session->keyDown(code);
  m_wheelKey = code;
  m_wheelSession = session;
  m_wheelTimer = appClock().singleShot(kWheelReleaseMs, this, [this] {
    if (m_wheelKey) {
      if (const std::shared_ptr<CoreSession> s = m_wheelSession.lock()) s->keyUp(*m_wheelKey);
    }
    m_wheelKey.reset();
    m_wheelSession.reset();
  });
}

void KeyInput::cancelWheel() {
  m_wheelTimer.reset();
  if (m_wheelKey) {
    if (const std::shared_ptr<CoreSession> s = m_wheelSession.lock()) s->keyUp(*m_wheelKey);
  }
  m_wheelKey.reset();
  m_wheelSession.reset();
}

void KeyInput::releaseAllKeys(const std::shared_ptr<CoreSession>& s) {
  if (s) {
    for (auto it = m_heldPc.cbegin(); it != m_heldPc.cend(); ++it) s->keyUp(it.value());
  }
  // The tables are emptied even without a session. The wheel key goes up on the session it was
  // sent to, which need not be s.
  m_heldPc.clear();
  m_heldKeypad.clear();
  // A notch's key would otherwise stay down in a game that runs on unseen.
  cancelWheel();
}
