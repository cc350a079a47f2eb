// The socket link between window processes, within this process: requests and answers, the
// main-window marker, windows that are gone, windows that do not answer, and listeners that
// are not the process their name says.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <atomic>
#include <future>
#include <thread>

#include "process_info.h"
#include "window_link.h"

namespace {

// Runs `work` on another thread while this one serves the event loop (where the server
// answers), and gives back its result.
template <typename F>
auto WhileServing(F work) {
  auto future = std::async(std::launch::async, work);
  while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return future.get();
}

// A listening socket that never answers, under the name of process `pid`.
int ListenSilently(const QString& name) {
  const QByteArray path = QFile::encodeName(RunnerRuntimeFolder() + QLatin1Char('/') + name);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  unlink(path.constData());
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_EQ(listen(fd, 4), 0);
  return fd;
}

TEST(WindowLink, RuntimeFolderIsPrivate) {
  const QString folder = RunnerRuntimeFolder();
  ASSERT_FALSE(folder.isEmpty());
  EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
            QFile::Permissions());
}

TEST(WindowLink, RequestsReachTheHandlerAndItsAnswerComesBack) {
  QList<QPair<LinkRequest, QByteArray>> seen;
  WindowLinkServer server([&seen](LinkRequest r, const QByteArray& p) -> quint8 {
    seen.append({r, p});
    return r == LinkRequest::HandOver ? 1 : 7;
  }, nullptr);
  QString error;
  ASSERT_TRUE(server.Listen(&error)) << error.toStdString();
  const qint64 self = CurrentProcessId();
  const QByteArray path = QStringLiteral("/tmp/Trò chơi.jar").toUtf8();

  const LinkAnswer handOver = WhileServing([&] { return SendToWindow(self, LinkRequest::HandOver, path, 2000); });
  EXPECT_EQ(handOver.result, LinkResult::Answered);
  EXPECT_EQ(handOver.value, 1);
  const LinkAnswer query = WhileServing([&] { return SendToWindow(self, LinkRequest::Query, {}, 2000); });
  EXPECT_EQ(query.value, 7);
  EXPECT_TRUE(WhileServing([&] { return PostToWindow(self, LinkRequest::Focus, {}); }));
  (void)QTest::qWaitFor([&] { return seen.size() == 3; }, 2000);
  ASSERT_EQ(seen.size(), 3);
  EXPECT_EQ(seen[0].first, LinkRequest::HandOver);
  EXPECT_EQ(seen[0].second, path);
  EXPECT_EQ(seen[2].first, LinkRequest::Focus);
}

TEST(WindowLink, MainWindowIsFoundOnlyOnceMarkedAndNeverOneself) {
  WindowLinkServer server([](LinkRequest, const QByteArray&) -> quint8 { return 1; }, nullptr);
  QString error;
  ASSERT_TRUE(server.Listen(&error));
  EXPECT_FALSE(server.IsMarkedMain());
  ASSERT_TRUE(server.MarkMain(&error)) << error.toStdString();
  EXPECT_TRUE(server.IsMarkedMain());
  const QString marker = RunnerRuntimeFolder() + QStringLiteral("/main-%1.sock").arg(CurrentProcessId());
  EXPECT_TRUE(QFileInfo(marker).isSymLink());
  // A launch looks for another process's main window, not its own.
  EXPECT_FALSE(FindMainWindow());
}

TEST(WindowLink, MarkersOfEndedProcessesAreRemoved) {
  const QString folder = RunnerRuntimeFolder();
  // A process id that no process has: the largest possible one is never handed out here.
  const QString stale = folder + QStringLiteral("/main-4194303.sock");
  ASSERT_EQ(symlink("window-4194303.sock", QFile::encodeName(stale).constData()), 0);
  EXPECT_FALSE(FindMainWindow());
  EXPECT_FALSE(QFileInfo(stale).isSymLink());
  EXPECT_EQ(SendToWindow(4194303, LinkRequest::Query, {}, 500).result, LinkResult::NoWindow);
  EXPECT_FALSE(PostToWindow(4194303, LinkRequest::Focus, {}));
  EXPECT_FALSE(PostToWindow(0, LinkRequest::Focus, {}));
  EXPECT_FALSE(PostToWindow(-1, LinkRequest::Close, {}));
}

TEST(WindowLink, SocketUnderAnotherProcesssNameIsNotTrusted) {
  // This process listens under the name of its parent: the credentials give it away.
  const qint64 other = qint64(getppid());
  const int fd = ListenSilently(QStringLiteral("window-%1.sock").arg(other));
  EXPECT_EQ(SendToWindow(other, LinkRequest::Query, {}, 500).result, LinkResult::NoWindow);
  EXPECT_FALSE(PostToWindow(other, LinkRequest::Close, {}));
  close(fd);
  QFile::remove(RunnerRuntimeFolder() + QStringLiteral("/window-%1.sock").arg(other));
}

TEST(WindowLink, WindowThatNeverAnswersTimesOut) {
  const qint64 self = CurrentProcessId();
  const int fd = ListenSilently(QStringLiteral("window-%1.sock").arg(self));
  EXPECT_EQ(SendToWindow(self, LinkRequest::HandOver, "x.jar", 300).result, LinkResult::TimedOut);
  close(fd);
  QFile::remove(RunnerRuntimeFolder() + QStringLiteral("/window-%1.sock").arg(self));
}

TEST(WindowLink, OversizedOrUnknownFramesGetNoService) {
  std::atomic<int> calls = 0;
  WindowLinkServer server([&calls](LinkRequest, const QByteArray&) -> quint8 { ++calls; return 1; }, nullptr);
  QString error;
  ASSERT_TRUE(server.Listen(&error));
  const qint64 self = CurrentProcessId();
  const LinkAnswer big = WhileServing([&] {
    return SendToWindow(self, LinkRequest::HandOver, QByteArray(int(kMaxLinkPayload) + 1, 'a'), 2000);
  });
  EXPECT_NE(big.result, LinkResult::Answered);
  const LinkAnswer unknown = WhileServing([&] { return SendToWindow(self, LinkRequest(0x1234), {}, 2000); });
  EXPECT_EQ(unknown.result, LinkResult::Answered);
  EXPECT_EQ(unknown.value, 0);
  EXPECT_EQ(calls, 0);
}

TEST(WindowLink, InstanceLockIsHeldByOneOwnerAtATime) {
  auto first = InstanceLock::Open();
  auto second = InstanceLock::Open();
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->TryAcquire());
  EXPECT_FALSE(second->TryAcquire());
  EXPECT_FALSE(second->Wait(30));
  first.reset();  // the owner ends
  EXPECT_TRUE(second->Wait(100));
}

}  // namespace
