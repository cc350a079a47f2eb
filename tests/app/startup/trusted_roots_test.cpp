// The six roots added to the TLS trust store: which of them a configuration lacks, with the
// system's certificate folder stood in for by a folder of the test, and what the default
// configuration trusts once completed on this machine. A CA list set on a configuration is all
// it trusts (Qt then no longer finds the system's roots on demand), so the default stays as it
// was while the system's folder has all six.
#include <gtest/gtest.h>

#include <QDir>
#include <QSemaphore>
#include <QThread>
#include <QRegularExpression>
#include <QSet>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <atomic>
#include <functional>

#include "app/common/test_files.h"
#include "app_test_support.h"
#include "base/coroutine.h"
#include "base/tls_trust.h"
#include "startup/trusted_roots.h"

namespace {

QList<QSslCertificate> sixRoots() {
  QList<QSslCertificate> out;
  for (const QByteArray& pem : trustedRootCertificatePems()) out.append(QSslCertificate::fromData(pem, QSsl::Pem));
  return out;
}

TEST(TrustedRoots, TheSixReadEachWithItsSubjectHash) {
  const QList<QSslCertificate> roots = sixRoots();
  ASSERT_EQ(roots.size(), 6);
  for (const QSslCertificate& c : roots) EXPECT_FALSE(c.isNull());
  EXPECT_EQ(QSet<QSslCertificate>(roots.begin(), roots.end()).size(), 6);
  const QStringList hashes = trustedRootSubjectHashes();
  ASSERT_EQ(hashes.size(), 6);
  for (const QString& h : hashes) EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}$")).match(h).hasMatch()) << h.toStdString();
}

TEST(TrustedRoots, WhatAConfigurationLacks) {
  const QList<QSslCertificate> roots = sixRoots();
  const QStringList hashes = trustedRootSubjectHashes();
  ASSERT_EQ(roots.size(), 6);
  if (hashes.first().isEmpty()) GTEST_SKIP() << "built without the openssl program";
  const QSslCertificate other = QSslConfiguration::systemCaCertificates().value(0);
  ASSERT_FALSE(other.isNull());
  auto pem = [](const QSslCertificate& c) { return c.toPem(); };

  struct Case {
    const char* what;
    std::function<void(const QDir&)> fill;  // the stand-in for the system's folder
    QList<QSslCertificate> present;
    QList<int> missing;  // indexes into the six
  };
  const auto allSix = [&](const QDir& d) {
    for (int i = 0; i < 6; ++i) apptest::writeFile(d.filePath(hashes[i] + QStringLiteral(".0")), pem(roots[i]));
  };
  const QList<Case> cases = {
      {"all six in the folder", allSix, {}, {}},
      {"one not in the folder",
       [&](const QDir& d) {
         allSix(d);
         QFile::remove(d.filePath(hashes[2] + QStringLiteral(".0")));
       },
       {},
       {2}},
      {"another root under the hash, the one in its second slot",
       [&](const QDir& d) {
         allSix(d);
         apptest::writeFile(d.filePath(hashes[0] + QStringLiteral(".0")), pem(other));
         apptest::writeFile(d.filePath(hashes[0] + QStringLiteral(".1")), pem(roots[0]));
       },
       {},
       {}},
      {"another root under the hash alone",
       [&](const QDir& d) {
         allSix(d);
         apptest::writeFile(d.filePath(hashes[4] + QStringLiteral(".0")), pem(other));
       },
       {},
       {4}},
      {"a file under the hash that holds no certificate",
       [&](const QDir& d) {
         allSix(d);
         apptest::writeFile(d.filePath(hashes[5] + QStringLiteral(".0")), "not a certificate");
       },
       {},
       {5}},
      {"an empty folder, the list holding them all", [](const QDir&) {}, roots, {}},
      // A list set on the configuration is all it trusts: the folder no longer counts.
      {"a list without them, the folder with all six", allSix, {other}, {0, 1, 2, 3, 4, 5}},
      {"a list with two of them, the folder with all six", allSix, {roots[1], other, roots[3]}, {0, 2, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir folder;
    c.fill(QDir(folder.path()));
    QList<QSslCertificate> expected;
    for (int i : c.missing) expected.append(roots[i]);
    EXPECT_EQ(missingTrustedRoots(c.present, folder.path()), expected);
  }
  // No folder at all.
  EXPECT_EQ(missingTrustedRoots({}, QString()), roots);
}

TEST(TrustedRoots, TheCompletedDefaultTrustsTheSystemsRootsAndTheSix) {
  addTrustedRootCertificates();
  const QList<QSslCertificate> listed = QSslConfiguration::defaultConfiguration().caCertificates();
  if (listed.isEmpty()) {
    // Left as it was: the system's folder has all six, and its roots are found on demand.
    EXPECT_TRUE(missingTrustedRoots({}, QStringLiteral("/etc/ssl/certs")).isEmpty());
    return;
  }
  for (const QSslCertificate& c : QSslConfiguration::systemCaCertificates()) EXPECT_TRUE(listed.contains(c)) << c.subjectDisplayName().toStdString();
  for (const QSslCertificate& c : sixRoots()) EXPECT_TRUE(listed.contains(c)) << c.subjectDisplayName().toStdString();
  // A second completion adds nothing.
  addTrustedRootCertificates();
  EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates().size(), listed.size());
}

TEST(TlsTrust, ConnectionsWaitForOneCompletionOffTheUiThread) {
  QSemaphore go;
  std::atomic<int> runs = 0;
  std::atomic<QThread*> ranOn = nullptr;
  setTlsTrustCompletion([&] {
    ranOn = QThread::currentThread();
    go.acquire();
    ++runs;
  });
  // Nothing runs before a connection waits.
  EXPECT_EQ(runs, 0);
  QFuture<void> first = tlsTrustReady();
  QFuture<void> second = tlsTrustReady();
  bool firstDone = false;
  bool secondDone = false;
  corofuture::whenSettled(first, [&] { firstDone = true; });
  corofuture::whenSettled(second, [&] { secondDone = true; });
  apptest::waitFor([&] { return ranOn.load() != nullptr; });
  EXPECT_NE(ranOn.load(), QThread::currentThread());
  EXPECT_FALSE(first.isFinished());
  go.release();
  EXPECT_TRUE(apptest::waitFor([&] { return firstDone && secondDone; }));
  EXPECT_TRUE(tlsTrustReady().isFinished());
  waitForTlsTrust();
  EXPECT_EQ(runs, 1);
  // Without a completion the trust is complete at once.
  setTlsTrustCompletion({});
  EXPECT_TRUE(tlsTrustReady().isFinished());
}

}  // namespace
