/*
 * Pushes a page over the hosting page, waits until it is gone and then refreshes what lies
 * beneath. The hosting page is held by a QPointer across the wait.
 */
#include "cloud/ui/hosting_routes.h"

#include <QCoreApplication>
#include <QPointer>

#include <memory>

#include "account/ui/account_controls.h"
#include "base/coroutine.h"
#include "cloud/ui/cloud_tabs_page.h"
#include "cloud/ui/game_versions_page.h"
#include "cloud/ui/new_tab_wizard.h"
#include "kit/toast.h"

QFuture<void> openGameVersionsFrom(CloudHostingPage* page, AccountController* account) {
  QPointer<CloudHostingPage> self(page);
  QFuture<std::optional<bool>> closed = pushAccountPage(page, new GameVersionsPage(account));
  co_await closed;
  // The refresh runs whatever the result was, because versions may have been deleted without one
  // being set.
  if (!self) co_return;
  QFuture<void> refreshed = self->refresh(false);
  co_await refreshed;
}

QFuture<void> openNewTabFrom(CloudHostingPage* page, AccountController* account, CloudOverview overview) {
  QPointer<CloudHostingPage> self(page);
  auto* wizard = new NewTabWizard(account, std::move(overview));
  // The tab is taken while the wizard still lives: it is gone once the push completes.
  auto created = std::make_shared<std::optional<CloudTab>>();
  // The holder is shared because the slot and this coroutine may end in either order.
  QObject::connect(wizard, &AccountResultPage::resultSet, QCoreApplication::instance(),
                   [wizard, created](bool) { *created = wizard->createdTab(); });
  QFuture<std::optional<bool>> closed = pushAccountPage(page, wizard);
  co_await closed;
  // Closing the wizard without creating a tab leaves the holder empty, so nothing is announced or
  // reloaded.
  if (!self || !*created) co_return;
  showToast(self, QStringLiteral("Đã Mở Tab ") + tabShortName(**created) +
                      QStringLiteral(" — Mở Màn Hình Để Đăng Nhập Game Lần Đầu"));
  QFuture<void> refreshed = self->refresh(false);
  co_await refreshed;
}
