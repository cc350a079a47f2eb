// What the tests of the service's client share: the configuration of a client of the local
// test service, and the failure of a call.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>
#include <QThread>

#include "account/account_exception.h"
#include "account/api_client.h"
#include "https_server.h"

namespace apptest {

// A client of the test service that trusts its CA.
inline ApiClientConfig clientConfig(const testservice::Server& server) {
  ApiClientConfig config;
  config.baseUrl = server.baseUrl();
  config.userAgent = QStringLiteral("Kavrilo/1.2.0 (Linux; Test OS)");
  config.extraCaCertificates = testservice::Server::trustedCertificates();
  return config;
}

// The failure of a call as its AccountException, once it has finished on the event loop; fails
// the test when it is another outcome or does not finish within 20 s.
template <typename T>
AccountException accountFailure(QFuture<T> future) {
  QDeadlineTimer deadline(20000);
  while (!future.isFinished() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!future.isFinished()) QThread::msleep(1);
  }
  if (!future.isFinished()) {
    ADD_FAILURE() << "the call did not finish";
    return AccountException(QString(), QString());
  }
  try {
    future.waitForFinished();
  } catch (const AccountException& e) {
    return e;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "not an AccountException: " << e.what();
    return AccountException(QString(), QString());
  }
  ADD_FAILURE() << "the call did not fail";
  return AccountException(QString(), QString());
}

}  // namespace apptest
