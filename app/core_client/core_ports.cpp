#include "core_client/core_ports.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <memory>
#include <mutex>
#include <unordered_map>

#include "base/app_log.h"

namespace CorePorts {
namespace {

struct Port {
  Handler handler;
  bool open = true;  // read and written on the UI thread only
};

struct Hub {
  std::mutex mutex;
  std::unordered_map<qint64, std::shared_ptr<Port>> ports;
  qint64 next = 1;
  // Receives every queued delivery; made on the UI thread and never deleted, because the
  // library may post until the application's post routine has told it to stop.
  QObject* receiver = nullptr;
};

Hub& hub() {
  static Hub* h = new Hub();
  return *h;
}

}  // namespace

qint64 open(Handler handler) {
  Hub& h = hub();
  auto port = std::make_shared<Port>();
  port->handler = std::move(handler);
  std::lock_guard lock(h.mutex);
  if (!h.receiver) h.receiver = new QObject();
  const qint64 id = h.next++;
  h.ports.emplace(id, std::move(port));
  return id;
}

void close(qint64 port) {
  Hub& h = hub();
  std::shared_ptr<Port> p;
  {
    std::lock_guard lock(h.mutex);
    auto it = h.ports.find(port);
    if (it == h.ports.end()) return;
    p = std::move(it->second);
    h.ports.erase(it);
  }
  p->open = false;
}

bool isOpen(qint64 port) {
  Hub& h = hub();
  std::lock_guard lock(h.mutex);
  return h.ports.contains(port);
}

bool post(int64_t port, const uint8_t* bytes, int32_t len) {
  Hub& h = hub();
  std::shared_ptr<Port> p;
  QObject* receiver = nullptr;
  {
    std::lock_guard lock(h.mutex);
    auto it = h.ports.find(port);
    if (it == h.ports.end()) return false;
    p = it->second;
    receiver = h.receiver;
  }
  QByteArray message(reinterpret_cast<const char*>(bytes), len > 0 ? len : 0);
  // Handlers are the application's code; a failure in one must not escape the event loop.
  QMetaObject::invokeMethod(
      receiver,
      [p = std::move(p), message = std::move(message)] {
        if (!p->open) return;
        try {
          p->handler(message);
        } catch (const std::exception& e) {
          appLogError(QStringLiteral("Xử lý tin nhắn của lõi"), QString::fromUtf8(e.what()));
        }
      },
      Qt::QueuedConnection);
  return true;
}

}  // namespace CorePorts
