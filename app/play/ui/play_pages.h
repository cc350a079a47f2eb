// The pages the play page pushes over itself: the game's settings, the keypad settings and the
// PC key mapping. Each completes when its page closes. Until those pages exist each says so
// with a toast and completes at once.
#pragma once

#include <QFuture>
#include <QString>

class QWidget;

QFuture<void> openGameSettingsPage(QWidget* context, const QString& gameId);
QFuture<void> openKeypadSettingsPage(QWidget* context, const QString& gameId);
QFuture<void> openKeyMappingPage(QWidget* context, const QString& gameId);
