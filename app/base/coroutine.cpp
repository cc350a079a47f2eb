#include "base/coroutine.h"

#include <QCoreApplication>

#include <map>

namespace corofuture::detail {
namespace {

std::map<quint64, std::function<void()>>& held() {
  static std::map<quint64, std::function<void()>> handOvers;
  return handOvers;
}
quint64 g_next = 1;
bool g_routineAdded = false;

void runAtExit() {
  g_routineAdded = false;  // Qt drops a post routine once it has run
  runHeldHandOvers();
}

}  // namespace

quint64 holdUntilExit(std::function<void()> handOver) {
  if (!g_routineAdded) {
    qAddPostRoutine(runAtExit);
    g_routineAdded = true;
  }
  const quint64 id = g_next++;
  held().emplace(id, std::move(handOver));
  return id;
}

void releaseHold(quint64 id) { held().erase(id); }

void runHeldHandOvers() {
  // Each may wait for its pool job; what it hands on may attach more.
  while (!held().empty()) {
    std::function<void()> handOver = std::move(held().begin()->second);
    held().erase(held().begin());
    handOver();
  }
}

}  // namespace corofuture::detail
