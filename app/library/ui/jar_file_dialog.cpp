#include "library/ui/jar_file_dialog.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPromise>
#include <memory>

QFuture<QList<PickedJarFile>> FileDialogJarPicker::pickFiles(bool multiple, QString title) {
  auto* dialog = new QFileDialog(m_window, title);
  dialog->setObjectName(QStringLiteral("jarFileDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dialog->setNameFilter(QStringLiteral("Game Java (*.jar)"));
  auto promise = std::make_shared<QPromise<QList<PickedJarFile>>>();
  promise->start();
  QFuture<QList<PickedJarFile>> future = promise->future();
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, promise](int result) {
    QList<PickedJarFile> files;
    if (result == QDialog::Accepted) {
      for (const QString& path : dialog->selectedFiles()) files.append(PickedJarFile{QFileInfo(path).fileName(), path, {}, path});
    }
    promise->addResult(files);
    promise->finish();
  });
  // A dialog destroyed without an answer (its window closed) counts as cancelled.
  QObject::connect(dialog, &QObject::destroyed, QCoreApplication::instance(), [promise]() {
    if (!promise->future().isFinished()) {
      promise->addResult(QList<PickedJarFile>());
      promise->finish();
    }
  });
  dialog->open();
  return future;
}
