/*
 * Shows one tab's game stores and backups as a list and sends the user's deletions and restores to
 * the service. A load delivers into m_saves or m_error, and rebuild then makes a whole new column
 * from those two and m_busy, so rows are not patched in place. The four actions only prepare a
 * request and its texts; runAction asks the user, holds m_busy around the request, reports the
 * outcome and loads again. Row buttons, the pull and runAction hold the sheet through a QPointer,
 * since it can be closed while a dialog or a request is open.
 */
#include "cloud/ui/tab_saves_sheet.h"

#include <QBoxLayout>
#include <QPainter>
#include <QTimer>

#include "account/account_controller.h"
#include "base/async.h"
#include "base/coroutine.h"
#include "cloud/tab_changes.h"
#include "cloud/ui/cloud_controls.h"
#include "kit/app_theme.h"
#include "kit/dialogs.h"
#include "kit/text_block.h"
#include "kit/toast.h"

namespace {

const QColor kStoreInUse(0x16A34A);
const QColor kStoreOther(0xF59E0B);
const QColor kBackupViolet(0x7C3AED);

// The thin bar over the list while an action runs: a segment sweeping from side to side.
class SavesProgressBar final : public QWidget {
 public:
  explicit SavesProgressBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("savesProgress"));
    setFixedHeight(3);
    // The timer is a child of the bar, so it stops when the bar is deleted.
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] {
      // 35 steps of 4 at 30 ms each make one sweep of about 1.05 seconds, then the phase wraps to
      // 0.
      m_phase = (m_phase + 4) % 140;
      update();
    });
    timer->start(30);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), withAlpha(appTheme().primary, 0.18));
    const double w = width() * 0.3;
    // The travel is the bar's width plus one segment, so the segment enters from outside the left
    // edge. With a width of 300, w is 90: phase 0 gives x = -90 (hidden), phase 70 gives 105
    // (centred), and the last phase, 136, gives about 289, almost out at the right.
    const double x = (width() + w) * m_phase / 140.0 - w;
    p.fillRect(QRectF(x, 0, w, height()), appTheme().primary);
  }

 private:
  int m_phase = 0;
};

// The button comes without a parent and without an action; the caller puts it in a row and sets
// the handler where the action is possible.
AppButton* savesIconButton(AppIcon icon, const ButtonPalette& palette, const QString& tip, const QString& name) {
  auto* b = new AppButton(icon, QString(), palette, 36);
  b->setTip(tip);
  b->setObjectName(name);
  return b;
}

}  // namespace

TabSavesSheet::TabSavesSheet(AccountController* account, const CloudTab& tab, QWidget* parent)
    : CloudSheet(QStringLiteral("Dữ Liệu Game"), parent), m_account(account), m_tab(tab) {
  setObjectName(QStringLiteral("tabSavesSheet"));
  QPointer<TabSavesSheet> self(this);
  setRefresh([self]() -> QFuture<void> {
    // A pull while an action runs is ignored, as taps are.
    if (!self || self->m_busy) return readyFuture();
    return self->load();
  });
  // Neither saves nor an error exist yet, so this first rebuild puts up the loading ring before
  // the load is asked for.
  rebuild();
  load();
}

// If the account has gone, nothing is asked and the page stays as it is. Otherwise the request
// carries its own copy of the tab id, and rebuild is handed over to draw what arrives in m_saves
// or m_error.
QFuture<void> TabSavesSheet::load() {
  QPointer<AccountController> account = m_account;
  if (!account) return readyFuture();
  return loadNewest<TabSaves>(
      *this, m_loads, [account, id = m_tab.id] { return loadTabSaves(*account, id); }, &m_saves, &m_error,
      [this] { rebuild(); });
}

// Picks one of three pages: the ring while neither saves nor an error exist, the retry panel with
// only an error, and the list whenever saves exist, even if an error is set too. Each path has to
// end in setColumn, because content is created without a parent and is handed over only there.
void TabSavesSheet::rebuild() {
  auto* content = new QWidget();
  content->setObjectName(QStringLiteral("savesContent"));
  QVBoxLayout* column = makeAccountPageColumn(content);
  QPointer<TabSavesSheet> self(this);
  if (!m_saves && !m_error) {
    auto* ring = new LoadingRing(content);
    ring->setObjectName(QStringLiteral("loading"));
    column->addSpacing(80);
    column->addWidget(ring, 0, Qt::AlignHCenter);
    setColumn(content);
    return;
  }
  // The check above has returned if both were missing, so without saves m_error is set and can be
  // dereferenced below.
  if (!m_saves) {
    auto* retry = new AppButton(AppIcon::Refresh, QStringLiteral("Thử Lại"), ButtonPalette::grey(), 46);
    retry->setObjectName(QStringLiteral("retry"));
    retry->setOnPressed([self] { if (self) self->load(); });
    auto* panel = new EmptyStatePanel(AppIcon::Storage, QStringLiteral("Chưa Tải Được Dữ Liệu Game"), *m_error, retry,
                                      content);
    panel->setObjectName(QStringLiteral("loadFailed"));
    panel->setMinimumHeight(360);
    column->addWidget(panel);
    setColumn(content);
    return;
  }
  auto* intro = new TextBlock(tabSavesIntroText(m_tab), 13, 500, TextRole::Muted, 0, content);
  intro->setObjectName(QStringLiteral("intro"));
  column->addWidget(intro);
  if (m_busy) column->addWidget(new SavesProgressBar(content));

  auto* stores = new SectionCard(QStringLiteral("Bộ Nhớ Game"), AppIcon::Storage, QColor(), content);
  stores->setObjectName(QStringLiteral("stores"));
  auto* storeBox = new QWidget(stores);
  auto* storeRows = new QVBoxLayout(storeBox);
  storeRows->setContentsMargins(14, 12, 14, 12);
  storeRows->setSpacing(12);
  if (m_saves->suites.isEmpty()) {
    auto* none = new TextBlock(QStringLiteral("Chưa Có Bộ Nhớ Nào — Game Chưa Lưu Gì"), 13, 500, TextRole::Muted, 0,
                               storeBox);
    none->setObjectName(QStringLiteral("noStores"));
    storeRows->addWidget(none);
  }
  for (const SaveEntry& store : m_saves->suites) {
    AppButton* remove = savesIconButton(AppIcon::Delete, ButtonPalette::red(), QStringLiteral("Xóa Bộ Nhớ"),
                                   QStringLiteral("deleteStore"));
    // The handler keeps its own copy of the entry, as a later load may replace m_saves and the
    // loop's reference with it.
    remove->setOnPressed([self, store] { if (self) self->deleteStore(store); });
    auto* row = new SaveInfoRow(AppIcon::Storage, store.current ? kStoreInUse : kStoreOther, store.name,
                                store.current ? QStringLiteral("Đang Dùng") : QString(), saveStoreLines(store),
                                {remove}, storeBox);
    row->setObjectName(QStringLiteral("store"));
    row->setProperty("saveName", store.name);
    storeRows->addWidget(row);
  }
  stores->addRow(storeBox);
  column->addWidget(stores);

  auto* backups = new SectionCard(QStringLiteral("Bản Sao Lưu"), AppIcon::History, QColor(), content);
  backups->setObjectName(QStringLiteral("backups"));
  auto* backupBox = new QWidget(backups);
  auto* backupRows = new QVBoxLayout(backupBox);
  backupRows->setContentsMargins(14, 12, 14, 12);
  backupRows->setSpacing(12);
  if (m_saves->backups.isEmpty()) {
    auto* none = new TextBlock(QStringLiteral("Chưa Có Bản Sao Lưu Nào"), 13, 500, TextRole::Muted, 0, backupBox);
    none->setObjectName(QStringLiteral("noBackups"));
    backupRows->addWidget(none);
  }
  for (const SaveEntry& backup : m_saves->backups) {
    AppButton* restore = savesIconButton(AppIcon::Replay, ButtonPalette::amber(), QStringLiteral("Khôi Phục"),
                                    QStringLiteral("restoreBackup"));
    AppButton* remove = savesIconButton(AppIcon::Delete, ButtonPalette::red(), QStringLiteral("Xóa Bản Sao Lưu"),
                                   QStringLiteral("deleteBackup"));
    // Without an id the service cannot be told which backup is meant.
    if (backup.id) {
      restore->setOnPressed([self, backup] { if (self) self->restoreBackup(backup); });
      remove->setOnPressed([self, backup] { if (self) self->deleteBackup(backup); });
    }
    auto* row = new SaveInfoRow(AppIcon::History, kBackupViolet, backup.name,
                                backup.current ? QStringLiteral("Bộ Nhớ Đang Dùng") : QString(), saveBackupLines(backup),
                                {restore, remove}, backupBox);
    row->setObjectName(QStringLiteral("backup"));
    row->setProperty("saveName", backup.name);
    backupRows->addWidget(row);
  }
  backups->addRow(backupBox);
  column->addWidget(backups);

  // One store or one backup is enough to offer this; with both lists empty there is nothing to
  // delete.
  if (!m_saves->suites.isEmpty() || !m_saves->backups.isEmpty()) {
    auto* all = new AppButton(AppIcon::DeleteForever, QStringLiteral("Xóa Tất Cả Dữ Liệu"), ButtonPalette::red(), 46,
                              content);
    all->setObjectName(QStringLiteral("deleteAll"));
    all->setOnPressed([self] { if (self) self->deleteAll(); });
    column->addWidget(all);
  }
  // While an action runs the list takes no taps.
  content->setEnabled(!m_busy);
  setColumn(content);
}

// The parameters are taken by value because the coroutine still needs them after the caller has
// returned. m_busy is set only once the user has confirmed, so a cancelled dialog changes nothing.
// Success and failure both end with a reload, since a failed request does not prove that the list
// is still right.
QFuture<void> TabSavesSheet::runAction(QColor colour, AppIcon icon, SaveActionTexts texts,
                                       std::function<QFuture<void>()> request) {
  if (m_busy) co_return;
  QPointer<TabSavesSheet> self(this);
  QFuture<bool> ask = showConfirmDialog(this, colour, icon, texts.message, texts.confirm, texts.title);
  const bool confirmed = co_await ask;
  // While the dialog was open the sheet may have closed, another action may have started or the
  // account may have gone. self is tested before m_busy and m_account, which are members of the
  // sheet.
  if (!confirmed || !self || m_busy || !m_account) co_return;
  m_busy = true;
  // Drawn again with m_busy set, so the bar shows and the list is disabled before the request
  // starts.
  rebuild();
  try {
    // The request is made inside the try, so an exception thrown while making it and one carried
    // by its future end in the same error toast.
    QFuture<void> job = request();
    co_await job;
    if (self) showToast(self, texts.done, ToastType::Success);
  } catch (...) {
    if (self) showToast(self, cloudFailureText(std::current_exception()), ToastType::Error);
  }
  if (!self) co_return;
  // Cleared before rebuild, which reads it to enable the list. The rows are still the old ones
  // until the load answers.
  m_busy = false;
  rebuild();
  load();
}

// The request captures the account pointer and the tab id instead of the sheet, so it does not
// depend on the sheet staying open. A missing account becomes a failed future, which runAction
// shows as an error.
QFuture<void> TabSavesSheet::deleteStore(SaveEntry store) {
  QPointer<AccountController> account = m_account;
  const QString tabId = m_tab.id;
  return runAction(accent::red, AppIcon::Delete, deleteStoreTexts(store), [account, tabId, store] {
    if (!account) return failedFuture<void>(notSignedInError());
    return deleteTabSaves(*account, tabId, false, {store.name}, {});
  });
}

// Without an id it ends here, before any dialog. This also makes *backup.id valid in the request,
// which holds a copy of the same entry.
QFuture<void> TabSavesSheet::deleteBackup(SaveEntry backup) {
  if (!backup.id) return readyFuture();
  QPointer<AccountController> account = m_account;
  const QString tabId = m_tab.id;
  return runAction(accent::red, AppIcon::Delete, deleteBackupTexts(backup), [account, tabId, backup] {
    if (!account) return failedFuture<void>(notSignedInError());
    return deleteTabSaves(*account, tabId, false, {}, {SaveBackupRef{backup.name, *backup.id}});
  });
}

// The id check guards the dereference in the request, as in deleteBackup, also for callers other
// than the row's button.
QFuture<void> TabSavesSheet::restoreBackup(SaveEntry backup) {
  if (!backup.id) return readyFuture();
  QPointer<AccountController> account = m_account;
  const QString tabId = m_tab.id;
  return runAction(accent::amber, AppIcon::Replay, restoreBackupTexts(backup), [account, tabId, backup] {
    if (!account) return failedFuture<void>(notSignedInError());
    return restoreTabBackup(*account, tabId, *backup.id, backup.name);
  });
}

// Passes true with both lists empty, where the single deletions pass false and name one entry.
// Nothing is read from m_saves, so the request does not depend on how fresh the list is.
QFuture<void> TabSavesSheet::deleteAll() {
  QPointer<AccountController> account = m_account;
  const QString tabId = m_tab.id;
  return runAction(accent::red, AppIcon::DeleteForever, deleteAllSavesTexts(m_tab), [account, tabId] {
    if (!account) return failedFuture<void>(notSignedInError());
    return deleteTabSaves(*account, tabId, true, {}, {});
  });
}
