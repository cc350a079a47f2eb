// The fixture of the tests of pages in a real main window over the real account controller, its
// client of the local test service (TLS on 127.0.0.1) and the real keyring on the private
// session bus, over a fresh data folder; and the home's pages that those tests show.
#pragma once

#include <gtest/gtest.h>

#include <QSize>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

#include "account/account_controller.h"
#include "account/secure_storage.h"
#include "account/ui/account_page.h"
#include "account/ui/sign_in_page.h"
#include "account_service.h"
#include "app/common/service_client.h"
#include "cloud/ui/cloud_tabs_page.h"
#include "home_test_support.h"

namespace windowtest {

class ServiceWindowTest : public ::testing::Test {
 protected:
  // A part of the test service beside its accounts (notifications, cloud tabs, sessions, ...);
  // it stays until the window, the controller and the data folder are gone, as the service does.
  template <typename Part>
  Part& addPart() {
    auto part = std::make_shared<Part>(server, accounts);
    m_parts.push_back(part);
    return *part;
  }

  // The client and the controller over the data folder, loaded from their cache and signed
  // out; the keyring must be the unlocked one. A device identity goes to both, as in the
  // application: the client sends its device headers with every call.
  void startAccount(std::function<QFuture<DeviceIdentity>()> deviceIdentity = {}) {
    ASSERT_EQ(qEnvironmentVariable("KV_KEYRING"), QStringLiteral("unlocked"));
    ApiClientConfig config = apptest::clientConfig(server);
    config.deviceIdentity = deviceIdentity;
    api = std::make_unique<ApiClient>(config);
    account = std::make_unique<AccountController>(AccountControllerParts{
        api.get(), JsonFileStore(home.dir.filePath(QStringLiteral("account.json"))), &storage, std::move(deviceIdentity)});
    hometest::await(account->loadCache());
    if (account->isSignedIn()) hometest::await(account->logout());
    home.services.account = account.get();
  }

  void TearDown() override {
    window.reset();
    if (account && account->isSignedIn()) hometest::await(account->logout());
    hometest::settle();
  }

  // The main window with these pages, at the top left of the screen, shown and exposed.
  void showWindow(HomePages pages, QSize size) {
    window = std::make_unique<hometest::HomeWindow>(home, std::move(pages), size);
    window->host->move(0, 0);
    window->host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->host.get()));
  }
  QWidget* host() const { return window->host.get(); }
  // Opens the page on the account tab; waits until it is shown.
  template <typename Page>
  Page* push(Page* page) {
    window->shell->pushOnAccountTab(page);
    hometest::waitUntil([&] { return page->isVisible(); }, 20000);
    hometest::settle();
    return page;
  }

  testservice::Server server;
  testservice::AccountService accounts{server};

 private:
  std::vector<std::shared_ptr<void>> m_parts;

 protected:
  hometest::HomeServices home;
  KeychainStorage storage;
  std::unique_ptr<ApiClient> api;
  std::unique_ptr<AccountController> account;
  std::unique_ptr<hometest::HomeWindow> window;
};

// The account tab (as the home's first page of it) and the sign-in page.
inline HomePages accountPages(AccountController* a) {
  HomePages pages;
  pages.account = [a](HomeShell&) -> QWidget* { return new AccountPage(a, true); };
  pages.signIn = [a](HomeShell&) -> QWidget* { return new SignInPage(a); };
  return pages;
}

// The hosting tab, active while it is the home's selected tab.
inline HomePages hostingPages(AccountController* a) {
  HomePages pages;
  pages.hosting = [a](HomeShell& shell) -> QWidget* {
    auto* page = new CloudHostingPage(a);
    page->setActive(shell.currentTab() == HomeTab::hosting);
    QObject::connect(&shell, &HomeShell::currentTabChanged, page, [page](HomeTab t) { page->setActive(t == HomeTab::hosting); });
    return page;
  };
  return pages;
}

}  // namespace windowtest
