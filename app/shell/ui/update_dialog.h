// The offer of a newer build: a modal dialog over the main window that downloads the installer,
// checks it, closes the other windows, starts it and ends the process, its games stopped first.
// A required update cannot be dismissed (no click outside, no back action; its cancel button
// leaves the app). Shown at most once at a time; an optional update once per build and run.
// Builds that offer no installer (Linux) show nothing.
#pragma once

#include <QFuture>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

#include "account/account_controller.h"

class AppButton;
class DialogActions;
class GradientButton;
class RunningGames;
class TextBlock;
class UpdateProgressBar;
class WindowCoordinator;

class UpdateDialog final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(UpdateDialog)

 public:
  UpdateDialog(WindowsUpdateInfo info, bool required, WindowCoordinator* coordinator, RunningGames* games,
               QWidget* parent = nullptr);
  ~UpdateDialog() override;

  // The dialog's card, to be put in its layer (owns this view).
  QWidget* panel() const { return m_panel; }
  // The cancel button's action: nothing while installing; leaves the app when required; else
  // closes the dialog.
  void cancel();
  // The confirm button's action.
  QFuture<void> install();
  // A view of the window the dialog is shown over: over the main window, leaving the app takes
  // that window's own exit.
  void setExitContext(QWidget* context) { m_exitContext = context; }

  bool isRequired() const { return m_required; }
  bool isInstalling() const { return m_progress.has_value(); }
  std::optional<double> progress() const { return m_progress; }
  const std::optional<QString>& statusText() const { return m_status; }
  const std::optional<QString>& errorText() const { return m_error; }
  AppButton* cancelButton() const;
  GradientButton* confirmButton() const;
  // The text under the bar as shown ("Đang Tải Bản Mới...  42%").
  QString statusLine() const;

 Q_SIGNALS:
  // Asks the layer to close.
  void closeRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();
  bool stillShown() const { return !m_closed; }
  QFuture<void> leave();
  QFuture<void> leaveWithoutHome();

  WindowsUpdateInfo m_info;
  bool m_required;
  QPointer<WindowCoordinator> m_coordinator;
  QPointer<RunningGames> m_games;
  QPointer<QWidget> m_exitContext;
  QWidget* m_panel = nullptr;
  DialogActions* m_actions = nullptr;
  UpdateProgressBar* m_bar = nullptr;
  TextBlock* m_statusView = nullptr;
  TextBlock* m_errorView = nullptr;
  std::optional<double> m_progress;
  std::optional<QString> m_status;
  std::optional<QString> m_error;
  bool m_closed = false;
};

// Offers the configured update when due (main window only, no dialog shown, an installer
// offered by this build); completes when the dialog closed, or at once.
QFuture<void> offerUpdate(QWidget* context, AccountController* account, WindowCoordinator* coordinator,
                          RunningGames* games);
// Tests: forgets the build last offered and the shown flag.
void resetUpdateOfferForTesting();
