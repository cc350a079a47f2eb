// The platform's file-open dialog for .jar files (Qt's own QFileDialog), the fallback of the
// runner's picker. Shown window-modal over the given window; the answer arrives when it closes.
#pragma once

#include <QPointer>
#include <QWidget>

#include "library/jar_import.h"

class FileDialogJarPicker final : public PlatformJarPicker {
 public:
  explicit FileDialogJarPicker(QWidget* window) : m_window(window) {}
  // Every chosen file with its path (also as the picker's record); an empty list on cancel.
  QFuture<QList<PickedJarFile>> pickFiles(bool multiple, QString title) override;

 private:
  QPointer<QWidget> m_window;
};
