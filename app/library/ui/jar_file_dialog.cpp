/*
 * Bridges the callback-style file dialog to a future: the call returns at once, and the dialog's
 * answer later fills the future with one entry per path.
 */
#include "library/ui/jar_file_dialog.h"

#include <QFileInfo>
#include <QPromise>
#include <memory>

#include "kit/desktop_dialogs.h"

QFuture<QList<PickedJarFile>> FileDialogJarPicker::pickFiles(bool multiple, QString title) {
  // QPromise can only be moved, so a shared pointer lets the callback hold it and keep it alive
  // after this method returns.
  auto promise = std::make_shared<QPromise<QList<PickedJarFile>>>();
  promise->start();
  QFuture<QList<PickedJarFile>> future = promise->future();
  FileDialogRequest request;
  request.title = title;
  request.nameFilters = {QStringLiteral("Game Java (*.jar)")};
  request.multiple = multiple;
  request.objectName = QStringLiteral("jarFileDialog");
  // Closed with its window, the dialog answers an empty list: a cancel.
  openFileDialog(m_window, request, [promise](const QStringList& paths) {
    QList<PickedJarFile> files;
    for (const QString& path : paths) files.append(PickedJarFile{QFileInfo(path).fileName(), path, {}, path});
    promise->addResult(files);
    promise->finish();
  });
  return future;
}
