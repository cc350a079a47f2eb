#include "jar_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace {

QString& RememberedFolder() {
  static QString folder;
  return folder;
}

// The dialog's frame, centred on the owner window and kept inside its screen's work area: the
// frame, title bar included (the owner's frame tells how much the window manager adds).
QRect CompactFrame(const QWidget* owner) {
  QMargins frame;
  if (owner && owner->isVisible()) {
    const QRect outer = owner->frameGeometry();
    const QRect inner = owner->geometry();
    frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                     outer.bottom() - inner.bottom());
  }
  const QSize size(kJarDialogWidth + frame.left() + frame.right(), kJarDialogHeight + frame.top() + frame.bottom());
  const QPoint centre = owner ? owner->frameGeometry().center() : QPoint(size.width() / 2, size.height() / 2);
  int x = centre.x() - size.width() / 2;
  int y = centre.y() - size.height() / 2;
  QScreen* screen = owner ? owner->screen() : nullptr;
  if (screen) {
    const QRect w = screen->availableGeometry();
    x = std::max(w.x(), std::min(w.x() + w.width() - size.width(), x));
    y = std::max(w.y(), std::min(w.y() + w.height() - size.height(), y));
  }
  return QRect(QPoint(x, y), size);
}

// A move places the frame; a geometry would place the client area and let the title bar fall
// above the screen's top.
void Place(QFileDialog* dialog, const QRect& frame) {
  dialog->resize(kJarDialogWidth, kJarDialogHeight);
  dialog->move(frame.topLeft());
}

}  // namespace

QString JarDialogFolder() { return RememberedFolder(); }

QFileDialog* PickJarFiles(QWidget* owner, bool multiple, const QString& title,
                          std::function<void(const QStringList&)> done) {
  if (RememberedFolder().isEmpty()) {
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Without a Downloads folder the dialog would open in the process's current folder.
    RememberedFolder() = QDir(downloads).exists() ? downloads : QDir::homePath();
  }

  auto* dialog = new QFileDialog(owner, title);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dialog->setNameFilters({QStringLiteral("Game Java (*.jar)"), QStringLiteral("Tất Cả File (*.*)")});
  // A folder that no longer exists is simply not used.
  if (!RememberedFolder().isEmpty() && QDir(RememberedFolder()).exists()) dialog->setDirectory(RememberedFolder());
  dialog->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);

  const QRect frame = CompactFrame(owner);
  Place(dialog, frame);
  // Some window managers place a new dialog themselves; put it back where it belongs shortly
  // after it shows (the folder the user then navigates to changes nothing).
  QPointer<QFileDialog> guard(dialog);
  for (int ms : {60, 250}) {
    QTimer::singleShot(ms, dialog, [guard, frame] {
      if (guard && guard->isVisible() && guard->frameGeometry().topLeft() != frame.topLeft()) Place(guard, frame);
    });
  }

  auto answered = std::make_shared<bool>(false);
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answered, done](int result) {
    if (*answered) return;
    *answered = true;
    QStringList paths;
    if (result == QDialog::Accepted) {
      for (const QString& path : dialog->selectedFiles()) {
        if (path.isEmpty()) continue;
        paths.append(QDir::toNativeSeparators(path));
        const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
        RememberedFolder() = cut > 0 ? path.left(cut) : cut == 0 ? path.left(1) : path;
      }
    }
    done(paths);
  });
  dialog->open();
  return dialog;
}
