// The text field of a form or a text box. UI thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <QPointer>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

// The hint of an empty editable field.
inline constexpr char16_t kTextHint[] = u"Nhập Chữ";
// The pencil of an editable field, in px.
inline constexpr int kPencilSize = 18;

// A text field of a form or a text box, filtered by its constraints.
class LcduiTextField final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(LcduiTextField)

 public:
  LcduiTextField(const QString& text, int maxLength, int cons, bool highlighted, bool multiLine,
                 QWidget* parent = nullptr);
  // The screen's text, taken only while the field has no keyboard focus.
  void setScreenText(const QString& text);
  // For a field built in place of one being typed into: keeps the typing (text and cursor) when
  // this field's screen text is only an echo of that typing, else keeps the screen's text (the
  // game changed it); either way the keyboard moves here.
  void takeTypingFrom(const LcduiTextField& from);
  void setHighlighted(bool highlighted);
  QString text() const;
  bool hasEditFocus() const;
  bool isMultiLine() const { return m_multi != nullptr; }
  bool isPassword() const { return m_password; }
  // An editable field shows the hint while empty and a pencil at its end.
  bool isEditable() const { return m_editable; }
  QWidget* editor() const;

 Q_SIGNALS:
  void edited(const QString& text);
  void focused();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  void onUserEdit();

  // Enter in a form's field and a click elsewhere: the keyboard goes back to the widget that had
  // it before the field (else to the nearest ancestor that takes it).
  void giveFocusBack();

  QPointer<QWidget> m_before;
  QLineEdit* m_line = nullptr;
  QPlainTextEdit* m_multi = nullptr;
  int m_max;
  int m_cons;
  bool m_password;
  bool m_editable = true;
  bool m_highlighted;
  bool m_applying = false;
  QString m_last;
  // The texts sent since the screen last showed the latest one: a screen showing one of them is
  // behind the typing, not a change by the game.
  QStringList m_unanswered;
};
