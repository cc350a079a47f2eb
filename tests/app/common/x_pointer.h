#pragma once

#include <QCursor>
#include <QList>
#include <QPoint>
#include <QStringList>

// The xdotool calls that put the real pointer on a point of the screen. "mousemove --sync"
// waits until the pointer has moved, which it never does when it is there already (xdotool then
// gives up after about 15 s), so such a pointer is first moved one pixel aside.
inline QList<QStringList> pointerMovesTo(QPoint to) {
  QList<QStringList> moves;
  if (QCursor::pos() == to)
    moves.append({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(to.x() + 1), QString::number(to.y())});
  moves.append({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(to.x()), QString::number(to.y())});
  return moves;
}
