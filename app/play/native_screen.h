// The game's built-in Java ME screens (List, Form, TextBox, Alert) as the play window sees
// them: the core publishes the shown screen as JSON with a version that rises on each change;
// NativeScreenModel polls for a newer version every 50 ms, keeps the decoded screen (and the
// last screen that is not an alert, which an alert "over" "screen" is drawn above), fetches each
// image once, and sends the player's actions back (codes 1-9), polling again 20 ms after an
// action. A canvas with commands is published too ("kind" "canvas"): its soft keys and menu.
// Also here: the label rules of the screens, the icons of commands, and the input filters and
// focus rules of forms. UI thread only; the core calls are synchronous and return at once.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include "base/json_file_store.h"
#include "base/app_clock.h"

class CoreSession;

// The actions the screens send back.
namespace screenaction {
inline constexpr int kSoftKey = 1, kListTap = 2, kMenu = 3, kText = 4, kChoice = 5, kGauge = 6, kFocus = 7,
                     kItemCommand = 8, kAlert = 9;
}

class NativeScreenModel final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(NativeScreenModel)

 public:
  explicit NativeScreenModel(QObject* parent = nullptr);
  ~NativeScreenModel() override;

  // Resets (version 0, no screens, no images) and polls at once, then every 50 ms; a null
  // session stops polling.
  void setSession(std::shared_ptr<CoreSession> session);
  void stop();
  void poll();
  void setScreen(std::optional<Json> screen);
  void sendAction(int code, int a = 0, int b = 0, const std::optional<QString>& text = std::nullopt);
  // The PNG of an image id (an integer ≥ 1), fetched once per id; none otherwise.
  std::optional<QByteArray> image(const Json& id);

  const std::optional<Json>& screen() const { return m_screen; }
  const std::optional<Json>& baseScreen() const { return m_base; }
  int lastVersion() const { return m_version; }
  QString kind() const;
  bool isPolling() const { return bool(m_pollTimer); }

 Q_SIGNALS:
  // A new screen (or none) to draw.
  void screenChanged();

 private:
  void armPoll();

  std::shared_ptr<CoreSession> m_session;
  int m_version = 0;
  std::optional<Json> m_screen;
  std::optional<Json> m_base;
  QHash<qint64, std::optional<QByteArray>> m_images;
  std::unique_ptr<TimerHandle> m_pollTimer;
  std::unique_ptr<TimerHandle> m_repollTimer;
};

inline constexpr int kScreenPollMs = 50;
inline constexpr int kScreenRepollMs = 20;

// Typed reads of a screen's keys with the defaults of the format: a missing key, null or a
// value of another type gives the default.
namespace screenjson {
QString text(const Json& obj, const char* key, const QString& fallback = QString());
std::optional<QString> optText(const Json& obj, const char* key);
qint64 integer(const Json& obj, const char* key, qint64 fallback);
bool flag(const Json& obj, const char* key);
const Json& array(const Json& obj, const char* key);
const Json& object(const Json& obj, const char* key);
}  // namespace screenjson

// Upper-cases the first character of every space-separated piece, keeps the rest (double spaces
// stay double).
QString screenLabelCase(const QString& text);

enum class CommandIcon {
  Exit, Stop, Memory, Collapse, Light, Sleep, Restore, Backup, Lock, Play, Tune, Menu, Back, Close, Save,
  Delete, Edit, Add, Send, Login, Help, Check, Chevron,
};
struct CommandLook {
  CommandIcon icon;
  QColor colour;
  bool operator==(const CommandLook&) const = default;
};
// The icon and colour of a command by the words of its label, else by its MIDP type.
CommandLook commandIcon(const QString& label, int commandType);
// The icon of a soft key or alert button: commandIcon's, none for the check.
std::optional<CommandIcon> softKeyIcon(const QString& label, int commandType);

// Text field constraints: the low 16 bits are the kind; 0x10000 password, 0x20000 uneditable.
namespace textcons {
inline constexpr int kAny = 0, kEmail = 1, kNumeric = 2, kPhone = 3, kUrl = 4, kDecimal = 5;
inline constexpr int kPassword = 0x10000, kUneditable = 0x20000;
inline int kind(int cons) { return cons & 0xFFFF; }
}  // namespace textcons
// The input filter of a constraint kind: numeric keeps the leading part matching ^-?\d*,
// decimal ^-?\d*\.?\d*, others keep the text; then the maximum length (when ≥ 1).
QString filterFieldText(const QString& text, int cons, int maxLength);

// The form's focus rule: a newly shown form shows no focus; once the game moves the focus
// within the same form (or the player enters one of its text fields) the focus is shown and
// followed. A form whose title, item kinds or labels changed starts over.
class FormFocusTracker final {
 public:
  // The item to highlight for this version of the form, or none.
  std::optional<int> update(const Json& form);
  // The player put the keyboard focus into a text field: true when following just started.
  bool noteInteraction();
  bool following() const { return m_follow; }

 private:
  std::optional<std::string> m_structure;
  std::string m_focus;
  bool m_follow = false;
};
