/*
 * Offers the catalogue's games for download and update: a row of buttons that is rebuilt from the
 * sync's state, and a dialog in which the user ticks games. A press on the download button opens
 * the picker, asks for a sign-in if there is none, then hands the ticked ids to the sync; the
 * update button runs the sync without ids. Both end in a toast or a log line. The picker answers
 * through a future, so the panel's methods are coroutines that check their sync and account again
 * after waiting.
 */
#include "library/ui/catalogue_panel.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPromise>
#include <QVBoxLayout>

#include <memory>

#include "account/account_controller.h"
#include "base/coroutine.h"
#include "base/text_case.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/dialogs.h"
#include "kit/text_block.h"
#include "kit/toast.h"
#include "library/ui/network_game_icon.h"
#include "base/app_log.h"

namespace {


// A button with a count badge on its top right corner, slightly outside it.
class BadgedButton final : public QWidget {
 public:
  // The badge may be null. It is a child but not in the layout, so it can overlap the button's
  // corner; raise() keeps it drawn above the button.
  BadgedButton(AppButton* button, CountBadge* badge, QWidget* parent = nullptr) : QWidget(parent), m_badge(badge) {
    auto* layout = new QHBoxLayout(this);
    // Room for the badge also without one, so that the buttons of the row line up.
    layout->setContentsMargins(0, 7, 7, 0);
    layout->addWidget(button);
    if (badge) {
      badge->setParent(this);
      badge->raise();
    }
  }

 protected:
  // The layout does not know the badge, so it is placed by hand: its right edge on the widget's,
  // its top at 0, which lets it reach into the 7 pixel margins.
  void resizeEvent(QResizeEvent*) override {
    if (!m_badge) return;
    const QSize s = m_badge->sizeHint();
    m_badge->setGeometry(width() - s.width(), 0, s.width(), s.height());
  }

 private:
  CountBadge* m_badge;
};

// One row of the picker; a click anywhere on it toggles the game.
class PickerRow final : public QWidget {
 public:
  // The row keeps no choice of its own: a click only calls onToggle, and whoever holds the set of
  // chosen ids sets the tick through setChecked. A size of 0 or less gets no size line.
  PickerRow(const CatalogueEntry& entry, AccountController* account, std::function<void()> onToggle, QWidget* parent = nullptr)
      : QWidget(parent), m_toggle(std::move(onToggle)) {
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 6, 4, 6);
    row->setSpacing(12);
    m_check = new CheckMark(false, 22, this);
    row->addWidget(m_check);
    row->addWidget(new NetworkGameIcon(account, entry.iconUrl, entry.name, new GameIcon(entry.name, QByteArray(), 40), 40, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new TextBlock(entry.name, 14, 700, TextRole::Normal, 1, this));
    if (entry.sizeBytes > 0) texts->addWidget(new TextBlock(catalogueSizeText(entry.sizeBytes), 12, 500, TextRole::Muted, 1, this));
    row->addLayout(texts, 1);
  }
  void setChecked(bool checked) { m_check->setChecked(checked); }

 protected:
  // Acts on release and only inside the row, so a press can be taken back by dragging off it
  // before letting go.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) m_toggle();
  }

 private:
  CheckMark* m_check;
  std::function<void()> m_toggle;
};

ToastType toastTypeOf(CatalogueSummary::Kind kind) {
  switch (kind) {
    case CatalogueSummary::Kind::Success: return ToastType::Success;
    case CatalogueSummary::Kind::Error: return ToastType::Error;
    case CatalogueSummary::Kind::Warning: return ToastType::Warning;
  }
  // Reached only by a value that is none of the three kinds above.
  return ToastType::Success;
}

// The cast gives null for an exception that is no AppError; its what() is then read as UTF-8.
QString errorText(const std::exception& e) {
  const auto* app = dynamic_cast<const AppError*>(&e);
  return app ? app->text() : QString::fromUtf8(e.what());
}

}  // namespace

QString catalogueSizeText(qint64 bytes) {
  constexpr qint64 kMiB = 1048576;
  // Rounds up, so a file of 1 byte shows "1 KB" and one of 1536 bytes "2 KB", never "0 KB" for a
  // file that has content.
  if (bytes < kMiB) return QString::number((bytes + 1023) / 1024) + QStringLiteral(" KB");
  const double mb = double(bytes) / double(kMiB);
  // One decimal below 10 MiB, none from there on: 2621440 bytes give "2,5 MB", 20971520 give "20
  // MB". QString::number writes a point whatever the locale, hence the replacement by a comma.
  QString text = bytes < 10 * kMiB ? QString::number(mb, 'f', 1) : QString::number(mb, 'f', 0);
  text.replace(QLatin1Char('.'), QLatin1Char(','));
  return text + QStringLiteral(" MB");
}

// The summary may be none for this result and verbosity; then no toast appears.
void showCatalogueSummary(QWidget* context, const CatalogueSyncResult& result, bool verbose) {
  if (const std::optional<CatalogueSummary> s = catalogueSummary(result, verbose)) showToast(context, s->text, toastTypeOf(s->kind));
}

// The future yields the chosen ids, or none when the dialog ends without a choice. The promise,
// the chosen set and the layer slot are shared because the handlers that use them outlive this
// call.
QFuture<std::optional<QSet<QString>>> showCataloguePicker(QWidget* context, const QList<CatalogueEntry>& entries,
                                                          AccountController* account) {
  auto promise = std::make_shared<QPromise<std::optional<QSet<QString>>>>();
  promise->start();
  QFuture<std::optional<QSet<QString>>> future = promise->future();
  auto chosen = std::make_shared<QSet<QString>>();
  // The buttons' handlers are made before the layer exists, so they capture this slot, which is
  // filled once the dialog is open. The QPointer turns null when the layer is destroyed, making a
  // late press harmless.
  auto layerSlot = std::make_shared<QPointer<DialogLayer>>();

  auto* body = new QWidget;
  auto* list = new QVBoxLayout(body);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(0);
  auto* actions = new DialogActions(
      QStringLiteral("Hủy"), QStringLiteral("Tải"), AppIcon::Download, accent::violet,
      [layerSlot] {
        if (*layerSlot) (*layerSlot)->finish();
      },
      {});
  actions->cancelButton()->setIcon(AppIcon::Close);
  QPointer<GradientButton> confirm(actions->confirmButton());
  // Run after every toggle: two ticked games give "Tải 2 Game". With nothing ticked the press
  // handler is emptied, so the dialog cannot be confirmed with an empty set.
  auto refreshConfirm = [confirm, chosen, layerSlot] {
    if (!confirm) return;
    confirm->setLabel(chosen->isEmpty() ? QStringLiteral("Tải")
                                        : QStringLiteral("Tải ") + QString::number(chosen->size()) + QStringLiteral(" Game"));
    if (chosen->isEmpty()) {
      confirm->setOnPressed({});
    } else {
      confirm->setOnPressed([layerSlot, chosen] {
        if (*layerSlot) (*layerSlot)->finish(QVariant(QStringList(chosen->cbegin(), chosen->cend())));
      });
    }
  };
  for (const CatalogueEntry& entry : entries) {
    // The toggle handler needs the row, which does not exist until its constructor has taken that
    // handler; the slot is filled right after. The row owns the handler, so the raw pointer is
    // valid whenever it runs.
    auto rowSlot = std::make_shared<PickerRow*>(nullptr);
    const QString id = entry.id;
    auto* row = new PickerRow(entry, account, [rowSlot, chosen, id, refreshConfirm] {
      // remove() returns false when the id was not in the set, so one line flips the choice either
      // way.
      if (!chosen->remove(id)) chosen->insert(id);
      (*rowSlot)->setChecked(chosen->contains(id));
      refreshConfirm();
    });
    *rowSlot = row;
    list->addWidget(row);
  }
  refreshConfirm();
  QWidget* panel = makeDialogPanel(AppIcon::Download, accent::violet, QStringLiteral("Tải Game"), body, actions, false);
  DialogLayer* layer = openDialog(context, panel, 400, true);
  // Without a layer neither signal below would come, so the panel is deleted and the future
  // answered here, as for a cancelled dialog.
  if (!layer) {
    delete panel;
    promise->addResult(std::nullopt);
    promise->finish();
    return future;
  }
  *layerSlot = layer;
  // A valid value carries the ids as a string list, as the confirm button packed them; an invalid
  // one means no choice.
  QObject::connect(layer, &DialogLayer::finished, layer, [promise](const QVariant& value) {
    if (value.isValid()) {
      const QStringList ids = value.toStringList();
      promise->addResult(QSet<QString>(ids.cbegin(), ids.cend()));
    } else {
      promise->addResult(std::nullopt);
    }
    promise->finish();
  });
  // Covers a layer destroyed without finished, for instance along with its window; the caller's
  // co_await would otherwise get no answer. The isFinished check keeps a normally closed dialog
  // from being answered twice.
  QObject::connect(layer, &QObject::destroyed, QCoreApplication::instance(), [promise] {
    if (promise->future().isFinished()) return;
    promise->addResult(std::nullopt);
    promise->finish();
  });
  return future;
}

// Sync and account may both be null; without a sync the panel stays hidden. Every change of either
// one rebuilds the whole row.
CatalogueDownloadPanel::CatalogueDownloadPanel(CatalogueSync* sync, AccountController* account, QWidget* parent)
    : QWidget(parent), m_sync(sync), m_account(account), m_row(new QHBoxLayout(this)) {
  m_row->setContentsMargins(16, 8, 16, 8);
  m_row->setSpacing(10);
  m_row->addStretch(1);
  if (sync) connect(sync, &CatalogueSync::changed, this, &CatalogueDownloadPanel::rebuild);
  if (account) connect(account, &AccountController::changed, this, &CatalogueDownloadPanel::rebuild);
  rebuild();
}

CatalogueDownloadPanel::~CatalogueDownloadPanel() = default;

void CatalogueDownloadPanel::rebuild() {
  // A click on a button starts the sync whose change rebuilds the panel, and the window's zoom
  // proxy still uses that button once its release event returns: the old buttons go later.
  for (QWidget* w : std::as_const(m_items)) {
    // Taken out of the layout and hidden at once, since deleteLater leaves the old widgets alive
    // until the event loop runs and they would share the row with the new ones.
    m_row->removeWidget(w);
    w->hide();
    w->deleteLater();
  }
  m_items.clear();
  m_download = m_update = nullptr;
  m_downloadBadge = m_updateBadge = nullptr;
  const int count = m_sync ? int(m_sync->downloadable().size()) : 0;
  const bool updates = m_sync && m_sync->offersUpdate();
  setVisible(count > 0 || updates);
  if (count == 0 && !updates) return;
  // m_sync is not null from here on: without it count is 0 and updates false, and the method has
  // returned.
  const bool busy = m_sync->isSyncing();
  const QColor border = appTheme().surface;
  QPointer<CatalogueDownloadPanel> self(this);
  if (count > 0) {
    m_download = new AppButton;
    m_download->setLabel(QStringLiteral("Tải Game"));
    m_download->setIcon(AppIcon::Download);
    m_download->setPalette(ButtonPalette::violet());
    m_download->setButtonHeight(36);
    // While a sync runs the new button gets no handler, so pressing it does nothing; the rebuild
    // on a later change gives it one again.
    if (!busy) m_download->setOnPressed([self] {
        if (self) self->downloadGames();
      });
    m_downloadBadge = new CountBadge(count, border);
    m_items << new BadgedButton(m_download, m_downloadBadge, this);
  }
  if (updates) {
    m_update = new AppButton;
    m_update->setLabel(busy ? QStringLiteral("Đang Tải…") : QStringLiteral("Cập Nhật"));
    m_update->setIcon(busy ? AppIcon::Hourglass : AppIcon::SystemUpdate);
    m_update->setPalette(ButtonPalette::violet());
    m_update->setButtonHeight(36);
    if (!busy) m_update->setOnPressed([self] {
        if (self) self->updateGames();
      });
    // No badge during a sync or when the count is 0; the button itself depends on offersUpdate
    // alone.
    const int outdated = busy ? 0 : m_sync->updatableCount();
    if (outdated > 0) m_updateBadge = new CountBadge(outdated, border);
    m_items << new BadgedButton(m_update, m_updateBadge, this);
  }
  for (QWidget* w : std::as_const(m_items)) m_row->addWidget(w);
}

// Picks first and signs in second, so a user who cancels the picker is never asked to sign in.
// Without a sign-in handler, or when the user is still signed out after it, the method ends
// quietly and the choice is dropped.
QFuture<void> CatalogueDownloadPanel::downloadGames() {
  if (!m_sync) co_return;
  const QList<CatalogueEntry> entries = m_sync->downloadable();
  if (entries.isEmpty()) co_return;
  QFuture<std::optional<QSet<QString>>> picked = showCataloguePicker(this, entries, m_account);
  const std::optional<QSet<QString>> chosen = co_await picked;
  if (!chosen || chosen->isEmpty() || !m_sync) co_return;
  if (!m_account || !m_account->isSignedIn()) {
    if (!m_signIn) co_return;
    QFuture<void> signedIn = m_signIn();
    co_await signedIn;
    if (!m_account || !m_account->isSignedIn() || !m_sync) co_return;
  }
  try {
    QFuture<CatalogueSyncResult> job = m_sync->refresh(*chosen);
    const CatalogueSyncResult result = co_await job;
    showCatalogueSummary(this, result, true);
  } catch (const AccountException& e) {
    showToast(this, titleCase(e.message()), ToastType::Error);
  } catch (const std::exception& e) {
    appLogError(QStringLiteral("Tải game của gói"), errorText(e));
  }
}

// Needs no picker and no sign-in step: refresh() without ids is called directly, and an account
// error it throws ends in a toast.
QFuture<void> CatalogueDownloadPanel::updateGames() {
  if (!m_sync) co_return;
  try {
    QFuture<CatalogueSyncResult> job = m_sync->refresh();
    const CatalogueSyncResult result = co_await job;
    showCatalogueSummary(this, result, true);
  } catch (const AccountException& e) {
    showToast(this, titleCase(e.message()), ToastType::Error);
  } catch (const std::exception& e) {
    appLogError(QStringLiteral("Cập nhật game của gói"), errorText(e));
  }
}
