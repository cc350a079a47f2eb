// The one rule by which the runner and the application find the game file on a command line,
// so that both read `a.jar --open b.jar` the same way.
#pragma once

#include <QString>
#include <QStringList>

// Walking the arguments in order: "--open" followed by a non-empty argument yields that
// argument; otherwise an argument of at least one character followed by ".jar" (letter case
// ignored) yields itself. Whichever comes first wins. Empty when there is none.
QString findFileArgument(const QStringList& arguments);

// True when `text` ends with ".jar" (any letter case) after at least one character.
bool hasJarSuffix(const QString& text);
