// CoreJarCalls over the real libkavrilo_core.so, loaded with dlopen and driven through its
// exports exactly as the application's core client does: a small adapter for the tests that
// inspect jars through the core.
#pragma once

#include <QtConcurrent/QtConcurrentRun>

#include "core_client.h"
#include "library/jar_inspection.h"
#include "base/async.h"
#include "wire.h"

namespace libtest {

// Lets tests inspect jars through the core in place of the application's client. Both entry points
// only encode their argument; run() makes the call and decodes the reply, which has one layout for
// both.
class BridgeCoreCalls final : public CoreJarCalls {
 public:
  QFuture<CoreJarSummary> inspectJarFile(QString path) override {
    return run(18, kv::test::args([&](kv::wire::Writer& a) { a.text(path.toStdString()); }));
  }
  QFuture<CoreJarSummary> inspectJarBytes(QByteArray bytes) override {
    return run(17, kv::test::args([&](kv::wire::Writer& a) { a.bytes(kv::test::Bytes(bytes.begin(), bytes.end())); }));
  }

 private:
  // Waiting for the core blocks, so it is done on a pool thread. The id and arguments are captured
  // by value because the caller has returned by then.
  static QFuture<CoreJarSummary> run(int32_t id, kv::test::Bytes args) {
    return QtConcurrent::run([id, args]() {
      kv::test::Core& core = kv::test::Core::get();
      const kv::test::Bytes reply = core.wait(core.async(id, args));
      kv::wire::Reader r(reply, "inspection");
      const uint8_t kind = r.byte("kind");
      // A nonzero kind is followed by an error text only. The exception reaches the caller through
      // the future.
      if (kind != 0) throw AppError(QString::fromStdString(r.text("error")));
      CoreJarSummary s;
      // Fields must be read in the order the core wrote them; swapping two would misread what
      // follows.
      s.name = QString::fromStdString(r.text("name"));
      s.vendor = QString::fromStdString(r.text("vendor"));
      s.version = QString::fromStdString(r.text("version"));
      s.profile = QString::fromStdString(r.text("profile"));
      s.configuration = QString::fromStdString(r.text("configuration"));
      const int32_t n = r.i32("midlets");
      for (int32_t i = 0; i < n; ++i) s.midlets.append(QString::fromStdString(r.text("midlet")));
      if (r.presence("icon")) {
        const kv::test::Bytes icon = r.bytes("icon");
        s.icon = QByteArray(reinterpret_cast<const char*>(icon.data()), qsizetype(icon.size()));
      }
      return s;
    });
  }
};

}  // namespace libtest
