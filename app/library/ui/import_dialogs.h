// What the user sees of a jar import: the question whether a jar of a MIDlet already in the
// library is a new game or replaces one (and which), and the one toast that sums up a batch.
// The library's import logic asks through these functions; the candidates arrive sorted
// (played first, most recent first; then never played, most recently added first).
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "kit/toast.h"

class QWidget;

// One game of the library that has the same MIDlet name as the imported jar.
struct OverwriteCandidate {
  QString id;
  QString name;
  QString midletName;
  qint64 sizeBytes = 0;
  QString lastPlayedText;  // the library's text for the last play time
  QByteArray iconPng;
};

// The answer of the question: the id of the game to overwrite, or none for a new game.
struct OverwriteAnswer {
  std::optional<QString> entryId;
};

// Completes with the choice, or none when the dialog was cancelled or closed any other way.
QFuture<std::optional<OverwriteAnswer>> chooseOverwriteTarget(QWidget* context,
                                                              const QList<OverwriteCandidate>& candidates);

// "1.5 MB" from 1 MiB up (one decimal), "12 KB" above 0 (whole KiB, rounded), else "—".
QString importSizeText(qint64 bytes);

struct ImportSummaryToast {
  QString text;
  ToastType type;
};
// The toast of a batch: nothing when nothing happened.
std::optional<ImportSummaryToast> summariseImport(int added, const QStringList& errors, int replaced);
void showImportSummaryToast(QWidget* context, int added, const QStringList& errors, int replaced);
