#include "play/ui/lcdui_text_field.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QStyleFactory>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QTextCursor>

#include <algorithm>

#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "play/native_screen.h"

namespace {

// A password field shows every character as "•", whatever the platform's style would use.
class BulletPasswordStyle final : public QProxyStyle {
 public:
  // The look of the application's own style, only the password character differs.
  BulletPasswordStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* answer) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return 0x2022;
    return QProxyStyle::styleHint(hint, option, widget, answer);
  }
};

QStyle* bulletPasswordStyle() {
  // One for the process; a widget's style is not owned by the widget.
  static QStyle* style = [] {
    auto* s = new BulletPasswordStyle();
    s->setParent(QCoreApplication::instance());
    return s;
  }();
  return style;
}

// The desktop's keyboard for a constraint kind, where it has one (an on-screen keyboard or an
// input method reads the hints); a multi-line field of any other kind takes plain text.
Qt::InputMethodHints keyboardOf(int cons, bool password) {
  Qt::InputMethodHints hints = Qt::ImhNone;
  switch (textcons::kind(cons)) {
    case textcons::kEmail: hints = Qt::ImhEmailCharactersOnly; break;
    case textcons::kNumeric: hints = Qt::ImhDigitsOnly; break;
    case textcons::kPhone: hints = Qt::ImhDialableCharactersOnly; break;
    case textcons::kUrl: hints = Qt::ImhUrlCharactersOnly; break;
    case textcons::kDecimal: hints = Qt::ImhFormattedNumbersOnly; break;
    default: break;
  }
  if (password) hints |= Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
  return hints;
}

}  // namespace

LcduiTextField::LcduiTextField(const QString& text, int maxLength, int cons, bool highlighted, bool multiLine,
                               QWidget* parent)
    : QWidget(parent),
      m_max(maxLength),
      m_cons(cons),
      m_password(cons & textcons::kPassword),
      m_highlighted(highlighted) {
  auto* layout = new QHBoxLayout(this);
  const bool readOnly = cons & textcons::kUneditable;
  m_editable = !readOnly;
  // An editable field keeps room at its end for the pencil.
  layout->setContentsMargins(10, 6, m_editable ? 10 + kPencilSize + 6 : 10, 6);
  const QString initial = filterFieldText(text, cons, maxLength);
  m_last = initial;
  if (multiLine && !m_password) {
    m_multi = new QPlainTextEdit(this);
    m_multi->setPlainText(initial);
    m_multi->setReadOnly(readOnly);
    m_multi->setFrameShape(QFrame::NoFrame);
    m_multi->setPlaceholderText(readOnly ? QString() : QString::fromUtf16(kTextHint));
    const int line = QFontMetrics(appFont(15)).lineSpacing();
    m_multi->setMinimumHeight(line * 3 + 12);
    m_multi->setMaximumHeight(line * 8 + 12);
    m_multi->setFont(appFont(15));
    m_multi->installEventFilter(this);
    connect(m_multi, &QPlainTextEdit::textChanged, this, &LcduiTextField::onUserEdit);
    layout->addWidget(m_multi, 1);
  } else {
    m_line = new QLineEdit(this);
    m_line->setText(initial);
    m_line->setReadOnly(readOnly);
    m_line->setFrame(false);
    m_line->setFont(appFont(15));
    m_line->setPlaceholderText(readOnly ? QString() : QString::fromUtf16(kTextHint));
    if (m_password) {
      m_line->setStyle(bulletPasswordStyle());
      m_line->setEchoMode(QLineEdit::Password);
    }
    if (maxLength >= 1) m_line->setMaxLength(maxLength);
    m_line->installEventFilter(this);
    // textEdited fires for the user's edits only, never for setText.
    connect(m_line, &QLineEdit::textEdited, this, &LcduiTextField::onUserEdit);
    // Enter ends the editing: the keyboard goes back to where it was (the game's page), so Enter
    // and the soft keys reach the game again.
    connect(m_line, &QLineEdit::returnPressed, this, &LcduiTextField::giveFocusBack);
    layout->addWidget(m_line, 1);
  }
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    if (now == editor() && old && old != editor() && !editor()->isAncestorOf(old)) m_before = old;
  });
  if (readOnly) {
    QPalette pal = editor()->palette();
    pal.setColor(QPalette::Text, appTheme().muted);
    editor()->setPalette(pal);
  }
  editor()->setInputMethodHints(keyboardOf(cons, m_password));
  setFocusProxy(editor());
}

QWidget* LcduiTextField::editor() const { return m_line ? static_cast<QWidget*>(m_line) : m_multi; }

QString LcduiTextField::text() const { return m_line ? m_line->text() : m_multi->toPlainText(); }

bool LcduiTextField::hasEditFocus() const { return editor()->hasFocus(); }

void LcduiTextField::setHighlighted(bool highlighted) {
  if (m_highlighted == highlighted) return;
  m_highlighted = highlighted;
  update();
}

void LcduiTextField::setScreenText(const QString& text) {
  if (text == m_last) m_unanswered.clear();
  if (hasEditFocus() || text == this->text()) return;
  m_applying = true;
  if (m_line) m_line->setText(text);
  else m_multi->setPlainText(text);
  m_last = text;
  m_applying = false;
}

void LcduiTextField::onUserEdit() {
  if (m_applying) return;
  const QString raw = text();
  const QString filtered = filterFieldText(raw, m_cons, m_max);
  if (filtered != raw) {
    m_applying = true;
    if (m_line) {
      const int cursor = std::min(m_line->cursorPosition(), int(filtered.size()));
      m_line->setText(filtered);
      m_line->setCursorPosition(cursor);
    } else {
      m_multi->setPlainText(filtered);
      QTextCursor c = m_multi->textCursor();
      c.movePosition(QTextCursor::End);
      m_multi->setTextCursor(c);
    }
    m_applying = false;
  }
  if (filtered == m_last) return;
  m_last = filtered;
  // Bounded: a game that never answers must not make it grow without end.
  if (m_unanswered.size() >= 256) m_unanswered.removeFirst();
  m_unanswered.append(filtered);
  Q_EMIT edited(filtered);
}

void LcduiTextField::takeTypingFrom(const LcduiTextField& from) {
  const QString shown = text();
  const bool echo = shown == from.m_last || from.m_unanswered.contains(shown);
  m_applying = true;
  if (echo) {
    if (m_line) {
      m_line->setText(from.text());
      if (from.m_line) m_line->setCursorPosition(std::min(from.m_line->cursorPosition(), int(m_line->text().size())));
    } else if (m_multi) {
      m_multi->setPlainText(from.text());
      QTextCursor c = m_multi->textCursor();
      c.setPosition(std::min(from.m_multi ? from.m_multi->textCursor().position() : 0, int(m_multi->toPlainText().size())));
      m_multi->setTextCursor(c);
    }
    m_last = from.m_last;
    m_unanswered = from.m_unanswered;
  } else {
    if (m_line) m_line->end(false);
    else if (m_multi) m_multi->moveCursor(QTextCursor::End);
  }
  m_applying = false;
  const QPointer<QWidget> before = from.m_before;
  editor()->setFocus(Qt::OtherFocusReason);
  m_before = before;
}

void LcduiTextField::giveFocusBack() {
  if (!hasEditFocus()) return;
  if (m_before && m_before->isVisible() && m_before->isEnabled() && m_before->window() == window()) {
    m_before->setFocus(Qt::OtherFocusReason);
    return;
  }
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if ((w->focusPolicy() & Qt::StrongFocus) == Qt::StrongFocus && !qobject_cast<QAbstractScrollArea*>(w)) {
      w->setFocus(Qt::OtherFocusReason);
      return;
    }
  editor()->clearFocus();
}

bool LcduiTextField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor()) {
    if (event->type() == QEvent::FocusIn) {
      // While the field has the keyboard, a click anywhere else takes it away (Qt would leave
      // it here when the click lands on something that takes no focus, such as the game).
      qApp->installEventFilter(this);
      update();
      Q_EMIT focused();
    } else if (event->type() == QEvent::FocusOut) {
      qApp->removeEventFilter(this);
      update();
    }
    return QWidget::eventFilter(watched, event);
  }
  if (event->type() == QEvent::MouseButtonPress && hasEditFocus()) {
    // Qt has already given the click's focus by now: a click on another field has moved it.
    auto* target = qobject_cast<QWidget*>(watched);
    if (target && target != editor() && !editor()->isAncestorOf(target) && target->window() == window()) giveFocusBack();
  }
  return QWidget::eventFilter(watched, event);
}

void LcduiTextField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppTheme& t = appTheme();
  const bool framed = m_highlighted || hasEditFocus();
  p.setPen(framed ? QPen(t.primary, 1.5) : Qt::NoPen);
  p.setBrush(t.inputFill);
  p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
  if (m_editable) {
    // The pencil at the end: centred on a one-line field, on the first line of a longer one.
    const double y = m_multi ? 6 + (QFontMetrics(appFont(15)).lineSpacing() - kPencilSize) / 2.0
                             : (height() - kPencilSize) / 2.0;
    paintIcon(p, AppIcon::Edit, QRectF(width() - 10 - kPencilSize, y, kPencilSize, kPencilSize), t.primary);
  }
}
