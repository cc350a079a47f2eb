// Shared pieces of the account tests: the configuration of a client of the local test service,
// a clock that shows which waits run, and the failure of a call.
#pragma once

#include <gtest/gtest.h>

#include <QHash>
#include <QPromise>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "account/account_controller.h"
#include "account/api_client.h"
#include "app/common/memory_secure_storage.h"
#include "app/common/service_client.h"
#include "https_server.h"
#include "base/app_clock.h"
#include "../library/library_test_support.h"
#include "base/async.h"

namespace accounttest {

using libtest::await;
using libtest::LogCapture;
using libtest::waitUntil;
using apptest::accountFailure;
using apptest::clientConfig;
using apptest::MemoryStorage;

inline QString u8(const char* text) { return QString::fromUtf8(text); }

// A manual clock that also notes the length of every timer started on it, so that a test sees
// which wait a request is in.
class RecordingClock final : public AppClock {
 public:
  std::unique_ptr<TimerHandle> singleShot(int ms, QObject* context, std::function<void()> fn) override {
    started.push_back(ms);
    return manual.singleShot(ms, context, std::move(fn));
  }
  void advance(int ms) { manual.advance(ms); }
  bool startedOne(int ms) const { return std::find(started.begin(), started.end(), ms) != started.end(); }

  ManualClock manual;
  std::vector<int> started;
};

}  // namespace accounttest
