/*
 * Takes the user from a configured newer build to a running installer: offerUpdate decides whether
 * a dialog is due and puts it in a layer, and install downloads, closes game windows, starts the
 * installer and leaves the process. What the dialog shows follows from three optionals, progress,
 * status and error; code that changes them calls rebuild to bring the widgets in line. A set
 * progress also means that an install is running, which blocks cancel and a second press. Two
 * process-wide globals remember whether a dialog is open and which build was last offered.
 */
#include "shell/ui/update_dialog.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPromise>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

#include "base/coroutine.h"
#include "base/app_clock.h"
#include "shell/self_update.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/dialogs.h"
#include "shell/ui/home_shell.h"
#include "kit/text_block.h"
#include "base/app_log.h"
#include "startup/running_games.h"
#include "startup/window_coordinator.h"

// The bar under the dialog's text: determinate with a fraction above 0, else a sliding segment.
class UpdateProgressBar final : public QWidget {
 public:
  explicit UpdateProgressBar(QWidget* parent = nullptr) : QWidget(parent) {
    setFixedHeight(8);
    m_timer.setInterval(30);
    connect(&m_timer, &QTimer::timeout, this, [this] {
      m_phase = std::fmod(m_phase + 0.02, 1.0);
      update();
    });
  }
  void setFraction(std::optional<double> fraction) {
    m_fraction = fraction;
    // The timer runs only while the bar is visible and has no fraction above 0, so a hidden or
    // determinate bar causes no wake-ups.
    const bool sliding = isVisible() && (!fraction || *fraction <= 0);
    if (sliding && !m_timer.isActive()) m_timer.start();
    if (!sliding) m_timer.stop();
    update();
  }
  bool isSliding() const { return m_timer.isActive(); }

 protected:
  // Applies the stored fraction again, since setFraction starts no timer on a bar that is not
  // visible yet.
  void showEvent(QShowEvent*) override { setFraction(m_fraction); }
  void hideEvent(QHideEvent*) override { m_timer.stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF all = rect();
    p.setBrush(appTheme().neutralContainer);
    p.drawRoundedRect(all, 6, 6);
    p.setBrush(QColor(0x16A34A));
    if (m_fraction && *m_fraction > 0) {
      p.drawRoundedRect(QRectF(0, 0, all.width() * qMin(1.0, *m_fraction), all.height()), 6, 6);
    } else {
      // A bar 300 wide has a segment of 90 that starts at -90 + 390 * phase: hidden left of the
      // bar at phase 0, at 46.5 for the initial 0.35, and just past the right edge as the phase
      // nears 1. The timer adds 0.02 every 30 ms, so one pass takes 50 ticks, about 1.5 s.
      const double w = all.width() * 0.3;
      p.setClipRect(all);
      p.drawRoundedRect(QRectF(-w + (all.width() + w) * m_phase, 0, w, all.height()), 6, 6);
    }
  }

 private:
  std::optional<double> m_fraction;
  double m_phase = 0.35;  // the segment starts inside the bar
  QTimer m_timer;
};

namespace {


bool g_dialogShown = false;
std::optional<int> g_lastOffered;

// Turns a single shot of the app clock into a future that a coroutine can await. Destroying the
// context ends the future too, so a waiter is not left hanging.
QFuture<void> clockDelay(int ms, QObject* context) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  auto handle = std::shared_ptr<TimerHandle>(appClock().singleShot(ms, context, [promise] { promise->finish(); }));
  // The handle lives until the wait ends; a context that goes first leaves the future cancelled.
  QFuture<void> future = promise->future();
  QObject::connect(context, &QObject::destroyed, QCoreApplication::instance(), [promise, handle] {
    if (!promise->future().isFinished()) {
      // Cancelled before it is finished, so a wait cut short is marked as cancelled and not as one
      // that ran its time.
      promise->future().cancel();
      promise->finish();
    }
  });
  return future;
}

}  // namespace

UpdateDialog::UpdateDialog(WindowsUpdateInfo info, bool required, WindowCoordinator* coordinator, RunningGames* games,
                           QWidget* parent)
    : QWidget(parent), m_info(std::move(info)), m_required(required), m_coordinator(coordinator), m_games(games) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  const QString body = required ? QStringLiteral("Bản Này Không Dùng Được Nữa — Cập Nhật Lên Bản ") +
                                      QString::number(m_info.latestBuild) + QStringLiteral(" Để Tiếp Tục")
                                : QStringLiteral("Bản ") + QString::number(m_info.latestBuild) +
                                      QStringLiteral(" Đã Có — App Tự Tải Và Cài Đè, Kho Game Giữ Nguyên");
  auto* bodyText = new TextBlock(body, 13.5, 500, TextRole::Normal, 0, this);
  bodyText->setAlignment(Qt::AlignHCenter);
  column->addWidget(bodyText);
  const QString notes = m_info.notes.trimmed();
  if (!notes.isEmpty()) {
    auto* notesText = new TextBlock(notes, 13, 500, TextRole::Muted, 0, this);
    notesText->setAlignment(Qt::AlignHCenter);
    column->addWidget(notesText);
  }
  m_bar = new UpdateProgressBar(this);
  column->addWidget(m_bar);
  m_statusView = new TextBlock(QString(), 12.5, 600, TextRole::Muted, 1, this);
  m_statusView->setAlignment(Qt::AlignHCenter);
  column->addWidget(m_statusView);
  m_errorView = new TextBlock(QString(), 13, 600, TextRole::Custom, 0, this);
  m_errorView->setColourSource([] { return QColor(0xDC2626); });
  m_errorView->setAlignment(Qt::AlignHCenter);
  column->addWidget(m_errorView);

  QPointer<UpdateDialog> self(this);
  m_actions = new DialogActions(
      required ? QStringLiteral("Thoát App") : QStringLiteral("Để Sau"), QStringLiteral("Cập Nhật"), AppIcon::Download,
      accent::green,
      [self] {
        if (self) self->cancel();
      },
      {});
  m_actions->cancelButton()->setIcon(AppIcon::Close);
  const QString title = required ? QStringLiteral("Cần Cập Nhật App") : QStringLiteral("Có Bản Cập Nhật Mới");
  m_panel = makeDialogPanel(AppIcon::SystemUpdate, accent::green, title, this, m_actions);
  m_panel->setMaximumWidth(340);
  // The confirm button was made without an action; this first call gives it one and hides the bar,
  // status and error, whose values are still unset.
  rebuild();
}

UpdateDialog::~UpdateDialog() { m_closed = true; }

AppButton* UpdateDialog::cancelButton() const { return m_actions->cancelButton(); }
GradientButton* UpdateDialog::confirmButton() const { return m_actions->confirmButton(); }

QString UpdateDialog::statusLine() const {
  QString line = m_status.value_or(QString());
  // Progress 0.426 appends "  43%" to the status; progress 0 adds no percentage, as the bar slides
  // then.
  if (m_progress && *m_progress > 0) line += QStringLiteral("  ") + QString::number(std::lround(*m_progress * 100)) + QLatin1Char('%');
  return line;
}

void UpdateDialog::rebuild() {
  // Visibility is set before the fraction, because setFraction looks at isVisible to decide
  // whether to slide.
  m_bar->setVisible(m_progress.has_value());
  m_bar->setFraction(m_progress);
  m_statusView->setVisible(m_progress.has_value());
  m_statusView->setText(statusLine());
  m_errorView->setVisible(m_error.has_value());
  m_errorView->setText(m_error.value_or(QString()));
  GradientButton* confirm = m_actions->confirmButton();
  confirm->setLabel(m_error ? QStringLiteral("Thử Lại") : QStringLiteral("Cập Nhật"));
  QPointer<UpdateDialog> self(this);
  if (isInstalling()) confirm->setOnPressed({});
  else confirm->setOnPressed([self] {
      if (self) self->install();
    });
}

// Receives the layer's events, since offerUpdate installs it there. Swallowing Escape for a
// required update keeps the key from the layer; other events pass on.
bool UpdateDialog::eventFilter(QObject* watched, QEvent* event) {
  // The back action closes only an optional update.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && m_required) {
    event->accept();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void UpdateDialog::cancel() {
  if (isInstalling()) return;
  if (m_required) {
    leave();
    return;
  }
  // The view does not close itself: offerUpdate has connected this signal to the layer's finish.
  Q_EMIT closeRequested();
}

QFuture<void> UpdateDialog::leave() {
  // Over the main window its own exit serves, as "Thoát" uses it: the games stop, queued writes
  // reach the disk, the heartbeat ends.
  if (m_exitContext && HomeShell::ofWindow(m_exitContext)) return exitMainWindow(m_exitContext);
  return leaveWithoutHome();
}

// The exit when no main window surrounds the exit context. The order matters: the games are
// stopped and awaited, then the coordinator shuts down, then the process ends with status 0. A
// failure to stop the games is logged and does not hold up the exit.
QFuture<void> UpdateDialog::leaveWithoutHome() {
  if (m_games) {
    QFuture<void> stopped = m_games->stopAll();
    try {
      co_await stopped;
    } catch (const std::exception& e) {
      appLogError(QStringLiteral("Dừng game trước khi thoát"), QString::fromUtf8(e.what()));
    }
  }
  if (m_coordinator) m_coordinator->shutdown();
  updateInstaller().exitProcess(0);
}

QFuture<void> UpdateDialog::install() {
  // Progress 0 marks the install as running before the first wait and makes the bar slide until
  // the download reports a fraction above 0.
  m_progress = 0;
  m_error.reset();
  m_status = QStringLiteral("Đang Tải Bản Mới...");
  rebuild();
  try {
    const std::optional<QString> folder = updateInstaller().downloadFolder();
    if (!folder) throw AppError(QStringLiteral("không có thư mục tải bộ cài"));
    QPointer<UpdateDialog> self(this);
    // The hooks are handed to the download, so they reach the dialog through a guarded pointer and
    // do nothing to a view that is gone.
    InstallerDownloadHooks hooks;
    hooks.stillShown = [self] { return self && self->stillShown(); };
    hooks.progress = [self](double fraction) {
      if (!self) return;
      self->m_progress = fraction;
      self->rebuild();
    };
    hooks.status = [self](const QString& status) {
      if (!self) return;
      self->m_status = status;
      self->rebuild();
    };
    QFuture<QString> downloaded = downloadInstaller(m_info, *folder, hooks);
    const QString installer = co_await downloaded;
    if (m_closed) co_return;
    m_status = QStringLiteral("Đang Mở Bộ Cài...");
    rebuild();
    if (m_coordinator) {
      for (const InstanceRecord& window : m_coordinator->gameWindows()) closeInstanceWindow(window);
    }
    // Gives the game windows just asked to close 800 ms before the installer starts.
    QFuture<void> pause = clockDelay(800, this);
    co_await pause;
    if (!updateInstaller().startInstaller(installer, installerArguments())) throw AppError(QStringLiteral("không mở được bộ cài"));
  } catch (const std::exception& e) {
    if (!m_closed) {
      // An UpdateError brings its own text for the user and is not logged here; other exceptions
      // caught here are logged and shown as a general message. Resetting the progress ends the
      // installing state, so cancel works again and the confirm button becomes a retry.
      const auto* update = dynamic_cast<const UpdateError*>(&e);
      if (!update) appLogError(QStringLiteral("Cập nhật app"), QString::fromUtf8(e.what()));
      m_progress.reset();
      m_status.reset();
      m_error = update ? update->text() : QStringLiteral("Không Tải Được Bản Mới — Kiểm Tra Mạng Rồi Thử Lại");
      rebuild();
    }
    co_return;
  }
  QFuture<void> left = leave();
  co_await left;
}

void resetUpdateOfferForTesting() {
  g_dialogShown = false;
  g_lastOffered.reset();
}

QFuture<void> offerUpdate(QWidget* context, AccountController* account, WindowCoordinator* coordinator,
                          RunningGames* games) {
  if (!updateInstaller().offersUpdates() || !account || g_dialogShown) return readyFuture();
  if (coordinator && !coordinator->isMainWindow()) return readyFuture();
  const std::optional<WindowsUpdateInfo> info = account->config().windowsUpdate;
  if (!info || !isUpdateAvailable(*info)) return readyFuture();
  const bool required = isUpdateRequired(*info);
  // An optional build is offered once: after build 120 was offered, another call with 120 returns
  // at once, while 121 opens a dialog. A required update skips this test.
  if (!required && g_lastOffered == info->latestBuild) return readyFuture();
  g_lastOffered = info->latestBuild;
  g_dialogShown = true;

  auto* dialog = new UpdateDialog(*info, required, coordinator, games);
  dialog->setExitContext(context);
  DialogLayer* layer = openDialog(context, dialog->panel(), 340, false);
  if (!layer) {
    // The panel owns the dialog view, so deleting the panel frees both.
    delete dialog->panel();
    g_dialogShown = false;
    return readyFuture();
  }
  layer->installEventFilter(dialog);
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QPointer<DialogLayer> layerRef(layer);
  QObject::connect(dialog, &UpdateDialog::closeRequested, layer, [layerRef] {
    if (layerRef) layerRef->finish();
  });
  // Connected to the layer's finished signal and to its destruction, so the caller's future
  // completes even when the layer goes without finishing. The check keeps a second run from
  // finishing the promise again.
  auto closed = [promise] {
    g_dialogShown = false;
    if (!promise->future().isFinished()) promise->finish();
  };
  QObject::connect(layer, &DialogLayer::finished, QCoreApplication::instance(), closed);
  QObject::connect(layer, &QObject::destroyed, QCoreApplication::instance(), closed);
  return promise->future();
}
