// What the tests of the signed-out pages and the notifications share: real X input through
// xdotool, the shown widget of a name, and the window's shot as the X server shows it (kept under
// the shots and, with KV_UPDATE_REFERENCES set, as the reference).
#pragma once

#include <gtest/gtest.h>

#include <QCursor>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include "common/x_pointer.h"
#include "home_test_support.h"

namespace accountui {

using hometest::settle;
using hometest::toastText;
using hometest::waitUntil;

inline QString u8(const char* s) { return QString::fromUtf8(s); }

inline void xdo(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral("xdotool"), args);
  ASSERT_TRUE(p.waitForFinished(20000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  settle();
}
inline void xclick(QWidget* w) {
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->isVisible());
  const QPoint c = w->mapToGlobal(w->rect().center());
  for (const QStringList& move : pointerMovesTo(c)) xdo(move);
  xdo({"click", "1"});
}
inline void xtype(const QString& text) { xdo({"type", "--delay", "15", text}); }
inline void xkey(const QString& key) { xdo({"key", key}); }

template <typename T>
T* shown(QWidget* root, const QString& name) {
  for (T* w : root->findChildren<T*>(name))
    if (w->isVisible()) return w;
  return nullptr;
}

inline QString shotsFolder() {
  QDir().mkpath(QStringLiteral(KV_ACCOUNT_SHOTS));
  return QStringLiteral(KV_ACCOUNT_SHOTS);
}

inline QImage shoot(QWidget* window, const QString& name) {
  settle();
  QTest::qWait(150);
  const QString full = shotsFolder() + QStringLiteral("/screen.png");
  QProcess p;
  p.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), full});
  p.waitForFinished(30000);
  QImage screen(full);
  const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
  const QImage shot = screen.isNull() ? window->grab().toImage() : screen.copy(area);
  shot.save(shotsFolder() + u'/' + name + QStringLiteral(".png"));
  if (qEnvironmentVariableIsSet("KV_UPDATE_REFERENCES"))
    shot.save(QStringLiteral(KV_ACCOUNT_REFERENCES) + u'/' + name + QStringLiteral(".png"));
  return shot;
}

inline QSize referenceSize(const QString& name) {
  return QImage(QStringLiteral(KV_ACCOUNT_REFERENCES) + u'/' + name + QStringLiteral(".png")).size();
}

}  // namespace accountui
