// The .jar file dialog behind the channel method "pickJar": Qt's own file dialog (the same on
// every desktop), filtered to .jar files with an all-files choice, opened in the folder the
// user last picked from (at first the Downloads folder), compact (720 x 480 logical px, centred
// on the owner window and kept inside its screen's work area) and modal to the owner window
// only. It answers through a callback when it closes, so no nested event loop runs inside a
// channel call.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QFileDialog;
class QWidget;

inline constexpr int kJarDialogWidth = 720;
inline constexpr int kJarDialogHeight = 480;

// The remembered folder, process-wide: empty until the first dialog.
QString JarDialogFolder();

// Opens the dialog for `owner` and returns it at once; `done` receives the chosen full paths
// (empty when cancelled) exactly once, when the dialog closes. The dialog deletes itself.
QFileDialog* PickJarFiles(QWidget* owner, bool multiple, const QString& title,
                          std::function<void(const QStringList&)> done);
