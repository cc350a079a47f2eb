// What the tests of pages in real windows under Xvfb share: real X input through xdotool, the
// shown widget of a type and name and the waits for one, the texts a widget shows, and the
// window's shot as the X server shows it. The target names the folders of the shots
// (KV_WINDOW_SHOTS) and of the references (KV_WINDOW_REFERENCES).
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QScrollArea>
#include <QTest>
#include <QWidget>

#include "common/x_pointer.h"
#include "home_test_support.h"
#include "kit/control_kit.h"
#include "kit/dialogs.h"
#include "kit/text_block.h"

namespace windowtest {

using hometest::settle;
using hometest::waitUntil;

inline void xdo(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral("xdotool"), args);
  ASSERT_TRUE(p.waitForFinished(20000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  settle();
}

// The pointer to the point of the screen and a click.
inline void xclickAt(QPoint global) {
  for (const QStringList& move : pointerMovesTo(global)) xdo(move);
  xdo({"click", "1"});
}

// A click at the widget's centre, where it is now.
inline void xclick(QWidget* w) {
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->isVisible());
  xclickAt(w->mapToGlobal(w->rect().center()));
}

// The same, scrolled into view first when it sits in a scrolling column.
inline void xclickInView(QWidget* w) {
  ASSERT_NE(w, nullptr);
  for (QWidget* up = w->parentWidget(); up; up = up->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(up)) {
      area->ensureWidgetVisible(w, 8, 8);
      settle();
      break;
    }
  }
  xclick(w);
}

// Text and keys to the focus.
inline void xtype(const QString& text) { xdo({"type", "--delay", "15", text}); }
inline void xkey(const QString& key) { xdo({"key", key}); }

// Replaces the text of a field as a user does: a click into it (scrolled into view), select
// all, type.
inline void xtype(QLineEdit* edit, const QString& text) {
  xclickInView(edit);
  xdo({"key", "--clearmodifiers", "ctrl+a"});
  if (text.isEmpty()) xkey(QStringLiteral("BackSpace"));
  else xtype(text);
}

// The first visible widget of the type (and the name, when one is given) under root.
template <typename T>
T* shown(QWidget* root, const QString& name = QString()) {
  for (T* w : root->findChildren<T*>(name))
    if (w->isVisible()) return w;
  return nullptr;
}

// The same once there is one (null when none came within 20 s), the events after it settled.
template <typename T>
T* waitShown(QWidget* root, const QString& name = QString()) {
  T* found = nullptr;
  waitUntil([&] { return (found = shown<T>(root, name)) != nullptr; }, 20000);
  settle();
  return found;
}

// Whether the last widget of the type and name under root went within 20 s.
template <typename T>
bool waitGone(QWidget* root, const QString& name) {
  return waitUntil([&] { return root->findChild<T*>(name) == nullptr; }, 20000);
}

// The texts of the visible text blocks under w.
inline QStringList textsUnder(QWidget* w) {
  QStringList out;
  for (TextBlock* t : w->findChildren<TextBlock*>())
    if (t->isVisible()) out << t->text();
  return out;
}

// Waits for the confirmation dialog, checks its button's label, keeps its texts in message
// (when given), confirms it and waits until it is gone.
inline void confirmDialog(QWidget* root, const QString& wantLabel, QString* message = nullptr) {
  ASSERT_TRUE(waitUntil([&] { return root->findChild<DialogActions*>() != nullptr; }, 20000));
  settle();
  DialogActions* actions = root->findChild<DialogActions*>();
  EXPECT_EQ(actions->confirmButton()->label(), wantLabel);
  if (message) *message = textsUnder(actions->parentWidget()).join(u'\n');
  xclick(actions->confirmButton());
  ASSERT_TRUE(waitUntil([&] { return root->findChild<DialogActions*>() == nullptr; }, 20000));
}

inline QString shotsFolder() {
  QDir().mkpath(QStringLiteral(KV_WINDOW_SHOTS));
  return QStringLiteral(KV_WINDOW_SHOTS);
}

inline QString referencePath(const QString& name) {
  return QStringLiteral(KV_WINDOW_REFERENCES) + u'/' + name + QStringLiteral(".png");
}

// The size of a reference picture; none when it is missing.
inline QSize referenceSize(const QString& name) { return QImage(referencePath(name)).size(); }

// The window as the X server shows it (import -window root, cropped to the window; its own
// grab when there is no picture of the screen), saved under the shots. The screen's picture
// has a name of the process's own: suites of one folder run side by side.
inline QImage grabShot(QWidget* window, const QString& name) {
  settle();
  QTest::qWait(200);
  settle();
  const QString full = shotsFolder() + QStringLiteral("/screen-%1.png").arg(QCoreApplication::applicationPid());
  QProcess p;
  p.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), full});
  p.waitForFinished(30000);
  const QImage screen(full);
  QFile::remove(full);
  const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
  const QImage shot = screen.isNull() ? window->grab().toImage() : screen.copy(area);
  shot.save(shotsFolder() + u'/' + name + QStringLiteral(".png"));
  return shot;
}

// A shot that is kept as a reference too when KV_UPDATE_REFERENCES is set.
inline QImage shoot(QWidget* window, const QString& name) {
  const QImage shot = grabShot(window, name);
  if (qEnvironmentVariableIsSet("KV_UPDATE_REFERENCES")) shot.save(referencePath(name));
  return shot;
}

// The same, and the reference's size must be the shot's.
inline void shootMatching(QWidget* window, const QString& name) {
  const QImage shot = shoot(window, name);
  EXPECT_EQ(referenceSize(name), shot.size()) << name.toStdString();
}

}  // namespace windowtest
