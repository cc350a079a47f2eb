// The fixture of the tests of the cloud calls over real TLS: the local test service with its
// accounts, notifications and cloud tabs, the user "an", and an account controller over a
// client of the service and a keyring in memory; and the end of a call.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "account/account_controller.h"
#include "account/account_exception.h"
#include "account/api_client.h"
#include "account_service.h"
#include "app/common/memory_secure_storage.h"
#include "app/common/service_client.h"
#include "cloud_service.h"
#include "cloud_test_support.h"
#include "https_server.h"
#include "notification_service.h"

namespace cloudtest {

using apptest::accountFailure;

// Waits for the call to finish; rethrows its failure.
inline void finish(QFuture<void> future) {
  ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }, 20000));
  future.waitForFinished();
}

class CloudServiceTest : public ::testing::Test {
 protected:
  // The user "an", the client (its configuration changed by configure first) and the
  // controller, signed out.
  void startClient(const std::function<void(ApiClientConfig&)>& configure = {}) {
    account = &accounts.addAccount(QStringLiteral("an"), QStringLiteral("matkhau123"));
    ApiClientConfig config = apptest::clientConfig(server);
    if (configure) configure(config);
    api = std::make_unique<ApiClient>(config);
    controller = std::make_unique<AccountController>(
        AccountControllerParts{api.get(), JsonFileStore(dir.filePath(QStringLiteral("account.json"))), &storage, {}});
  }
  // The same with "an" signed in: the service's answer to the password handed to the controller.
  void startSignedIn(const std::function<void(ApiClientConfig&)>& configure = {}) {
    startClient(configure);
    const LoginResult login = await(api->login(QStringLiteral("an"), QStringLiteral("matkhau123")));
    finish(controller->applyLogin(login));
  }

  testservice::Server server;
  testservice::AccountService accounts{server};
  testservice::NotificationService notifications{server, accounts};
  testservice::CloudService cloud{server, accounts};
  testservice::AccountService::Account* account = nullptr;
  apptest::MemoryStorage storage;
  QTemporaryDir dir;
  std::unique_ptr<ApiClient> api;
  std::unique_ptr<AccountController> controller;
};

}  // namespace cloudtest
