/*
 * The three page openers ignore the game id and share one helper, to which each gives its own
 * title.
 */
#include "play/ui/play_pages.h"

#include "shell/ui/toast.h"
#include "startup/async.h"

namespace {

QFuture<void> notYet(QWidget* context, const QString& title) {
  // The title "Gán Phím", for example, gives the text "Gán Phím: Sắp Có".
  showToast(context, title + QStringLiteral(": Sắp Có"), ToastType::Info, 2000);
  return readyFuture();
}

}  // namespace

QFuture<void> openGameSettingsPage(QWidget* context, const QString&) {
  return notYet(context, QStringLiteral("Cài Đặt Game"));
}

QFuture<void> openKeypadSettingsPage(QWidget* context, const QString&) {
  return notYet(context, QStringLiteral("Cài Đặt Bàn Phím"));
}

QFuture<void> openKeyMappingPage(QWidget* context, const QString&) {
  return notYet(context, QStringLiteral("Gán Phím"));
}
