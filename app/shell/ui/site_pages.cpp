/*
 * Opens pages of the site in the user's browser and fills the about box. openSitePage takes the
 * process-wide busy flag, asks the account for a signed link and passes that, or the plain
 * address, to finishOpening, which tries the browser and falls back to the clipboard.
 * finishOpening is the one place that clears the flag, so a request that took it has to end there.
 */
#include "shell/ui/site_pages.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QPromise>
#include <QVBoxLayout>

#include "account/account_controller.h"
#include "shell/app_version.h"
#include "base/host_system.h"
#include "shell/site_url.h"
#include "kit/app_icons.h"
#include "kit/app_scope.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/dialogs.h"
#include "kit/text_block.h"
#include "kit/toast.h"
#include "startup/app_services.h"
#include "base/async.h"

namespace {

// A plain bool without a lock: the continuation in openSitePage is sent to the application
// object's thread so that the flag is cleared on the UI thread.
bool g_busy = false;
std::function<bool(const QUrl&)> g_opener;

bool openExternally(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  // A bare path such as "/help" parses as a valid URL, so the scheme and host are tested too.
  if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) return false;
  try {
    return g_opener ? g_opener(url) : QDesktopServices::openUrl(url);
  } catch (...) {
    // A throw counts as "not opened", so finishOpening still copies the address and clears the
    // flag.
    return false;
  }
}

void finishOpening(QPointer<QWidget> context, const QString& address, const QString& fallback) {
  if (!openExternally(address)) {
    // Never the signed address: it would sign in whoever pastes it.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(fallback);
    // The widget may have gone while the link was fetched; the copy is made all the same and just
    // the toast is left out.
    if (context && context->isVisible())
      showToast(context, QStringLiteral("Đã Chép Link — Dán Vào Trình Duyệt Để Mở"), ToastType::Info);
  }
  g_busy = false;
}

}  // namespace

bool sitePageBusy() { return g_busy; }

void setUrlOpenerForTesting(std::function<bool(const QUrl&)> opener) { g_opener = std::move(opener); }

QFuture<void> openSitePage(QWidget* context, const QString& path) {
  if (g_busy) return readyFuture();
  g_busy = true;
  const QString fallback = defaultSiteOrigin() + path;
  QPointer<QWidget> position(context);
  AppServices* services = AppScope::find(context);
  AccountController* account = services ? services->account : nullptr;
  if (!account) {
    finishOpening(position, fallback, fallback);
    return readyFuture();
  }
  QFuture<std::optional<QString>> link;
  try {
    link = account->webLinkFor(path);
  } catch (...) {
    // Turned into an empty result, so the one continuation below handles this failure too.
    link = readyFuture(std::optional<QString>());
  }
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> done = promise->future();
  // The application object is the context, not the widget, so the flag is cleared and the promise
  // finished even when the widget is gone. Taking the QFuture instead of its value lets this run
  // after a failed or cancelled fetch as well.
  link.then(QCoreApplication::instance(), [position, fallback, promise](QFuture<std::optional<QString>> f) {
    std::optional<QString> signedLink;
    try {
      // A cancelled future may hold no result, and result() must not be called on it then.
      if (f.resultCount() > 0) signedLink = f.result();
    } catch (...) {
      // A failed signed link is silent: the plain address is used.
    }
    finishOpening(position, signedLink && !signedLink->isEmpty() ? *signedLink : fallback, fallback);
    promise->finish();
  });
  return done;
}

QStringList aboutLines() {
  return {QStringLiteral("Phiên Bản %1 (Bản %2)").arg(appVersionText()).arg(kAppBuildNumber),
          QStringLiteral("Chạy Game Java (.jar) Trên ") + hostSystemName(), defaultSiteHost()};
}

namespace {

class LogoView final : public QWidget {
 public:
  explicit LogoView(QWidget* parent) : QWidget(parent) { setFixedSize(48, 48); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintAppLogo(p, QRectF(0, 0, 48, 48), 15);
  }
};

}  // namespace

void showAboutDialog(QWidget* context) {
  auto* body = new QWidget();
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(new LogoView(body), 0, Qt::AlignHCenter);
  auto* title = new TextBlock(appProductName(), 17, 700, TextRole::Normal, 1, body);
  title->setAlignment(Qt::AlignHCenter);
  column->addWidget(title);
  auto* lines = new TextBlock(aboutLines().join(u'\n'), 13.5, 500, TextRole::Normal, 0, body);
  lines->setAlignment(Qt::AlignHCenter);
  column->addWidget(lines);
  auto* close = new AppButton(AppIcon::Close, QStringLiteral("Đóng"), ButtonPalette::grey(), 36, body);
  column->addSpacing(6);
  column->addWidget(close, 0, Qt::AlignHCenter);
  QWidget* panel = makeDialogPanel(AppIcon::None, QColor(), QString(), body, nullptr);
  DialogLayer* layer = openDialog(context, panel, 320, true);
  if (!layer) return;
  QPointer<DialogLayer> guard(layer);
  close->setOnPressed([guard] {
    if (guard) guard->finish();
  });
}
