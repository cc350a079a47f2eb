#include "kit/desktop_dialogs.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <memory>

#include "kit/overlay_host.h"

namespace {

constexpr int kFileDialogWidth = 720;
constexpr int kFileDialogHeight = 480;

// The frame the window manager puts around a window of `owner`'s kind: the owner's own frame
// (a dialog not yet shown has none to read).
QMargins frameMarginsOf(const QWidget* owner) {
  if (!owner || !owner->isVisible()) return {};
  const QRect frame = owner->frameGeometry();
  const QRect inner = owner->geometry();
  return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                  frame.bottom() - inner.bottom());
}

// The frame's top-left corner that centres a frame of `size` on `owner` (on the primary screen
// without one), moved inside the screen's work area so that the title bar stays reachable.
QPoint centredFramePosition(const QWidget* owner, QSize frameSize) {
  QScreen* screen = owner ? owner->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), frameSize);
  const QPoint centre = owner && owner->isVisible() ? owner->frameGeometry().center() : area.center();
  int x = centre.x() - frameSize.width() / 2;
  int y = centre.y() - frameSize.height() / 2;
  x = std::max(area.left(), std::min(area.left() + area.width() - frameSize.width(), x));
  y = std::max(area.top(), std::min(area.top() + area.height() - frameSize.height(), y));
  return {x, y};
}

// Moves a shown dialog back inside its screen's work area when the window manager put (part of)
// its frame outside, once its real frame is known.
void keepOnScreen(QDialog* dialog) {
  if (!dialog->isVisible()) return;
  QScreen* screen = dialog->screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QRect frame = dialog->frameGeometry();
  int x = std::max(area.left(), std::min(area.left() + area.width() - frame.width(), frame.left()));
  int y = std::max(area.top(), std::min(area.top() + area.height() - frame.height(), frame.top()));
  if (x != frame.left() || y != frame.top()) dialog->move(x, y);
}

}  // namespace

QWidget* desktopWindowOf(const QWidget* context) {
  const QWidget* top = nullptr;
  for (const QWidget* w = context; w; w = scopeParent(w)) top = w;
  return top ? const_cast<QWidget*>(top)->window() : nullptr;
}

void openDesktopDialog(QDialog* dialog, const QWidget* context) {
  QWidget* window = desktopWindowOf(context);
  // The keyboard's owner inside the window (inside the zoomed scene: the content's own focus
  // child, since the window's focus widget there is the view).
  QPointer<QWidget> keyboard = context ? context->window()->focusWidget() : nullptr;
  if (dialog->parentWidget() != window)
    dialog->setParent(window, dialog->windowFlags() | Qt::Dialog | Qt::BypassGraphicsProxyWidget);
  dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);

  const QSize size = dialog->size().isValid() && dialog->testAttribute(Qt::WA_Resized) ? dialog->size()
                                                                                       : dialog->sizeHint();
  dialog->resize(size);
  const QMargins frame = frameMarginsOf(window);
  const QSize frameSize(size.width() + frame.left() + frame.right(), size.height() + frame.top() + frame.bottom());
  // A move places the frame (a geometry would place the client area and let the title bar fall
  // above the screen's top).
  dialog->move(centredFramePosition(window, frameSize));

  QPointer<QDialog> guard(dialog);
  for (int ms : {0, 120, 400}) {
    QTimer::singleShot(ms, dialog, [guard] {
      if (guard) keepOnScreen(guard);
    });
  }
  QPointer<QWidget> owner(window);
  QObject::connect(dialog, &QDialog::finished, dialog, [owner, keyboard] {
    if (owner) {
      owner->activateWindow();
      owner->raise();
    }
    if (keyboard && keyboard->isVisible() && keyboard->isEnabled()) keyboard->setFocus(Qt::ActiveWindowFocusReason);
  });
  dialog->open();
}

QFileDialog* openFileDialog(const QWidget* context, const FileDialogRequest& request,
                            std::function<void(const QStringList&)> done) {
  installQtTranslations();
  // Bypassing the proxy as well: a dialog must never be embedded, even for content that is not
  // (yet) shown by a view.
  auto* dialog = new QFileDialog(desktopWindowOf(context), Qt::Dialog | Qt::BypassGraphicsProxyWidget);
  dialog->setWindowTitle(request.title);
  if (!request.objectName.isEmpty()) dialog->setObjectName(request.objectName);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  if (!request.nameFilters.isEmpty()) dialog->setNameFilters(request.nameFilters);
  if (!request.folder.isEmpty()) dialog->setDirectory(request.folder);

  QSize size(kFileDialogWidth, kFileDialogHeight);
  if (QScreen* screen = context ? context->screen() : QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    size = size.boundedTo(QSize(area.width() * 9 / 10, area.height() * 9 / 10));
  }
  dialog->resize(size);

  auto answered = std::make_shared<bool>(false);
  auto answer = std::make_shared<std::function<void(const QStringList&)>>(std::move(done));
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answered, answer](int result) {
    if (*answered) return;
    *answered = true;
    QStringList paths;
    if (result == QDialog::Accepted)
      for (const QString& path : dialog->selectedFiles())
        if (!path.isEmpty()) paths.append(path);
    if (*answer) (*answer)(paths);
  });
  QObject::connect(dialog, &QObject::destroyed, QCoreApplication::instance(), [answered, answer] {
    if (*answered) return;
    *answered = true;
    if (*answer) (*answer)({});
  });
  openDesktopDialog(dialog, context);
  return dialog;
}

void installQtTranslations() {
  // Made again with a new application object (the old one took its translator with it).
  static QPointer<QTranslator> translator;
  if (translator || !QCoreApplication::instance()) return;
  translator = new QTranslator(QCoreApplication::instance());
  if (translator->load(QStringLiteral(":/kavrilo/translations/qt_vi.qm")))
    QCoreApplication::installTranslator(translator);
}
