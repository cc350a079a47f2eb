// What the user sees of a jar import: the question whether a jar of a MIDlet already in the
// library is a new game or replaces one (and which). The library's import logic asks through
// this function (its texts and the summary toast are the library's: jar_import.h); the
// candidates arrive sorted (played first, most recent first; then never played, most recently
// added first).
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>


class QWidget;

// One game of the library that has the same MIDlet name as the imported jar, with the lines of
// its row as candidateLines gives them.
struct OverwriteCandidate {
  QString id;
  QString name;
  QString midletName;
  QString detail;  // size, " · " and the last play
  QByteArray iconPng;
};

// The answer of the question: the id of the game to overwrite, or none for a new game.
struct OverwriteAnswer {
  std::optional<QString> entryId;
};

// Completes with the choice, or none when the dialog was cancelled or closed any other way.
QFuture<std::optional<OverwriteAnswer>> chooseOverwriteTarget(QWidget* context,
                                                              const QList<OverwriteCandidate>& candidates);

