// The hosting tab of the main window's home: the account's cloud tabs as cards (only those in
// and near the view are made, so a list of thousands costs a few cards), kept fresh by a
// quiet refresh every 15 s while the tab is selected and the user is signed in, and the start
// of every tab operation. The home keeps the page alive and tells it whether its tab is the
// selected one (setActive). Card previews stream only while the page is active, the
// application is not hidden, no other page covers the home and the user touched the page in
// the last 60 s.
//
// A tab list is applied only while the signed-in user is the one it was loaded for, so a late
// answer never shows one account's tabs to another. Every request clears its busy flag
// whatever its outcome; failures that are not the service's show the generic text.
#pragma once

#include <QFuture>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "cloud/cloud_records.h"
#include "cloud/ui/tab_card_kit.h"

class AccountController;
class PageStack;
class PullToRefresh;
class QVBoxLayout;
class TimerHandle;
class VisibleRowColumn;

// The tab's name trimmed; "#" and its number when that is empty.
QString tabShortName(const CloudTab& tab);

class CloudHostingPage final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CloudHostingPage)

 public:
  static constexpr int kRefreshMs = 15000;
  static constexpr int kWatchMs = 60000;
  static constexpr int kAfterScreenMs = 2000;

  explicit CloudHostingPage(AccountController* account, QWidget* parent = nullptr);
  ~CloudHostingPage() override;

  bool isActive() const { return m_active; }
  void setActive(bool active);

  // A quiet refresh keeps the page as it is while it runs and shows a failure only while no
  // tabs are loaded. A refresh asked for while one runs is dropped.
  QFuture<void> refresh(bool quiet = false);
  void startWatchWindow();

  // The page's state (tests, the screen probe).
  const std::optional<QList<CloudTab>>& tabs() const { return m_tabs; }
  const std::optional<CloudOverview>& overview() const { return m_overview; }
  const std::optional<QString>& error() const { return m_error; }
  bool isLoading() const { return m_loading; }
  bool refreshTimerRunning() const { return bool(m_refreshTimer); }
  bool previewsPaused() const { return m_previewsPaused; }
  bool isLive() const;
  const QSet<QString>& busyTabs() const { return m_busyTabs; }
  // The card of a tab, while it is made: only the cards in and near the view exist.
  QWidget* cardFor(const QString& tabId) const;
  // The cards that exist now, in list order.
  QList<QWidget*> madeCards() const;

  // The handlers the cards report to.
  QFuture<void> runAction(CloudTab tab, CloudTabAction action);
  QFuture<void> openScreen(CloudTab tab);
  QFuture<void> onMenu(CloudTab tab, TabMenuEntry entry);
  QFuture<void> openSignIn();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void sync();
  void onAccountChanged();
  void scheduleSync();
  void rebuild();
  void rebuildHeader();
  void rebuildList();
  // The empty panel's height: the whole of the pull's view, so that it is centred and can still
  // be pulled.
  int emptyHeight() const;
  void followStack();
  void coverChanged();
  void startRefreshTimer();
  std::optional<QString> signedInUserId() const;
  // Pushes a full page over the home; completes when it is gone.
  QFuture<void> pushPage(QWidget* page);

  QPointer<AccountController> m_account;
  TabCardKit m_kit;
  bool m_active = false;
  std::optional<QList<CloudTab>> m_tabs;
  std::optional<CloudOverview> m_overview;
  std::optional<QString> m_error;
  bool m_loading = false;
  std::unique_ptr<TimerHandle> m_refreshTimer;
  std::optional<QString> m_lastUserId;
  QSet<QString> m_busyTabs;
  bool m_appHidden = false;
  bool m_tickerMuted = false;
  std::unique_ptr<TimerHandle> m_watchTimer;
  bool m_previewsPaused = false;
  std::unique_ptr<TimerHandle> m_afterScreenTimer;
  bool m_syncScheduled = false;
  bool m_started = false;

  QVBoxLayout* m_column;
  QWidget* m_header = nullptr;
  QWidget* m_body;       // the part that scrolls; presses and wheel turns in it reopen the watch window
  QWidget* m_stateView = nullptr;  // signed out, failed first load, loading
  PullToRefresh* m_pull;
  QWidget* m_list;       // the pull's content: the empty panel or the cards
  QVBoxLayout* m_listColumn;
  QList<QWidget*> m_listExtras;  // the list's rows other than cards
  VisibleRowColumn* m_cards;     // the cards, one per tab id, made while in or near the view
  QPointer<PageStack> m_stack;
};
