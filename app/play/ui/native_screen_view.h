// NativeScreenLayer: the game's built-in Java ME screens drawn by the application over the game
// canvas, the way a phone shows them, scaled for a desktop window: the frame of a List, Form or
// TextBox (ticker, body, soft-key bar, the open command menu), an Alert over the last screen or
// over the canvas, and, for a canvas with commands, its soft keys along the bottom of the game
// area with the menu over it. Every answer goes back through the model as an action code.
// Nothing shown: the layer hides itself, so the canvas beneath takes the input.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

#include "base/json_file_store.h"
#include "play/native_screen.h"
#include "kit/app_icons.h"
#include "play/ui/lcdui_command_menu.h"
#include "play/ui/lcdui_text_field.h"

class CoreSession;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;
class AppButton;

// The soft-key bar: left, centre and right buttons of the labels given (nothing when all three
// are missing).
class LcduiSoftKeys final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(LcduiSoftKeys)

 public:
  LcduiSoftKeys(const Json& soft, std::function<void(int)> press, QWidget* parent = nullptr);
  bool isEmpty() const { return m_empty; }
  AppButton* button(int which) const;  // 0 left, 1 right, 2 centre

 private:
  bool m_empty = true;
  AppButton* m_buttons[3] = {nullptr, nullptr, nullptr};
};

class NativeScreenLayer final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(NativeScreenLayer)

 public:
  explicit NativeScreenLayer(QWidget* parent = nullptr);
  ~NativeScreenLayer() override;

  void setSession(std::shared_ptr<CoreSession> session);
  NativeScreenModel& model() { return m_model; }
  // Where the game area lies in the parent; the layer covers it, or only the soft-key bar of a
  // canvas (along its bottom) while the canvas's menu is closed.
  void placeIn(const QRect& area);
  bool showsScreen() const { return m_model.screen().has_value(); }
  // The height of a canvas's soft-key bar, which stands under the game picture (0 otherwise).
  int canvasBarHeight() const;
  QString shownKind() const { return m_kind; }
  // The text field that has the keyboard focus inside the layer, or none.
  bool editingText() const;
  QWidget* content() const { return m_content; }

 Q_SIGNALS:
  void shown(bool visible);

 private:
  void rebuild();
  QWidget* buildScreen(const Json& screen, bool interactive);
  QWidget* buildAlert(const Json& screen);
  QWidget* buildCanvasBar(const Json& screen);
  QWidget* buildList(const Json& screen, bool interactive);
  QWidget* buildForm(const Json& screen, bool interactive);
  QWidget* buildTextBox(const Json& screen, bool interactive);
  QWidget* buildFormItem(const Json& item, int index, bool focused, int focusElem, bool interactive);
  void send(int code, int a = 0, int b = 0, const std::optional<QString>& text = std::nullopt);

  NativeScreenModel m_model;
  QPointer<QWidget> m_content;
  QString m_kind;
  QRect m_area;
  bool m_menuOpen = false;
  FormFocusTracker m_formFocus;
  // Text fields are kept while the same form or text box is republished, so the player's
  // typing and cursor survive the game's answer to each edit.
  std::optional<std::string> m_textStructure;
  // The rest of that screen (its other items, soft keys, ticker): when it changes, the screen
  // is built again even while a field is typed into, so a game's answer (a command's output,
  // a cleared field) shows at once.
  std::string m_screenRest;
  QList<QPointer<QWidget>> m_textFields;
  int m_listFocus = -1;
  // The last focus index a form scrolled to (-1: none since its structure changed).
  int m_formFocusShown = -1;
  std::string m_formPlace;
  // Where the last list or form stood when it was replaced: a list of the same title or a form
  // of the same structure republished by the game (a selection, a gauge's value) is shown from
  // there, also after an alert over it, instead of from the top.
  struct KeptScroll {
    std::string place;
    int y = 0;
  };
  std::optional<KeptScroll> m_keptScroll;
  // The place of a list or form screen (kind and title, with a form's item kinds and labels);
  // empty for other screens.
  static std::string scrollPlace(const Json& screen);
};

// The chooser of a popup choice group: the chosen index, or none when closed with "Đóng".
QFuture<std::optional<int>> pickChoiceElement(QWidget* context, const std::optional<QString>& title,
                                              const QStringList& labels, int current);

inline constexpr int kCanvasBarHeight = 50;
inline constexpr char16_t kEmptyListText[] = u"Danh Sách Trống";
inline constexpr char16_t kEmptyFormText[] = u"Trống";
