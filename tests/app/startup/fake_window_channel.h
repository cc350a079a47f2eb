// A runner for the start-up tests: answers the window channel's methods from the test's table,
// records every call, and plays the few methods the registry needs (hwnd, alivePids,
// focusWindow, closeWindow, markMain) unless the test answers them itself.
#pragma once

#include <QCoreApplication>
#include <QSet>
#include <QVariantList>

#include <functional>
#include <optional>
#include <vector>

#include "base/async.h"
#include "startup/window_channel.h"

namespace apptest {

struct ChannelCall {
  QString method;
  QVariant args;
};

class FakeWindowChannel final : public WindowChannel {
 public:
  FakeWindowChannel() { setWindowChannel(this); }
  ~FakeWindowChannel() override { setWindowChannel(nullptr); }

  QFuture<QVariant> invoke(const QString& method, const QVariant& args) override {
    calls.push_back({method, args});
    if (answer) {
      if (std::optional<QVariant> a = answer(method, args)) return readyFuture(*a);
    }
    if (failing.contains(method)) return failedFuture<QVariant>(AppError(QStringLiteral("runner gone")));
    if (method == QLatin1String("hwnd")) return readyFuture(QVariant(qlonglong(QCoreApplication::applicationPid())));
    if (method == QLatin1String("alivePids")) {
      QVariantList out;
      for (const QVariant& v : args.toList())
        if (alive.contains(v.toLongLong())) out.append(v);
      return readyFuture(QVariant(out));
    }
    if (method == QLatin1String("focusWindow") || method == QLatin1String("closeWindow")) return readyFuture(QVariant(focusAnswer));
    if (method == QLatin1String("markMain") || method == QLatin1String("setTitle") || method == QLatin1String("setAppId") ||
        method == QLatin1String("setIcon"))
      return readyFuture(QVariant());
    return failedFuture<QVariant>(AppError(QStringLiteral("not implemented")));
  }

  int count(const QString& method) const {
    int n = 0;
    for (const ChannelCall& c : calls) n += c.method == method;
    return n;
  }
  const ChannelCall* last(const QString& method) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->method == method) return &*it;
    return nullptr;
  }

  std::function<std::optional<QVariant>(const QString&, const QVariant&)> answer;
  QSet<qint64> alive;      // what alivePids reports as running
  QSet<QString> failing;   // methods that fail
  bool focusAnswer = true;
  std::vector<ChannelCall> calls;
};

}  // namespace apptest
