// The application's ports: where kavrilo_core posts the results of asynchronous calls and the
// items of streams. The library calls `CorePorts::post` on its own threads (workers, session
// threads, sound workers), often at once; it copies the bytes and re-posts them, queued, to
// the UI thread, where the port's handler runs. Messages of all ports reach the UI thread in
// the order in which they were posted, so results and stream items are handled in arrival
// order. A closed port refuses posts (the library then drops the message, ends a sound worker
// or keeps a frame sink installed), and a message already queued for it is dropped.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstdint>
#include <functional>

class QObject;

namespace CorePorts {

using Handler = std::function<void(const QByteArray& message)>;

// Opens a port whose messages go to handler on the UI thread. Call on the UI thread (the hub
// that receives the messages is made on the first call and lives in that thread).
qint64 open(Handler handler);
// Later posts are refused; queued messages are dropped. Unknown ports are ignored.
void close(qint64 port);
bool isOpen(qint64 port);
// The post function given to the library (KvPostFunction).
bool post(int64_t port, const uint8_t* bytes, int32_t len);

}  // namespace CorePorts
