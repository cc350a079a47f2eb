/*
 * Runs the client side of an RFB session over a ScreenSocket, from handshake to pointer and key
 * events. After attach and run, onBytes queues the arriving chunks and pump drives step, a state
 * machine in which m_step names the next piece and m_need its length in bytes. An update is
 * gathered whole in m_update; finishUpdate decodes it in the worker or in place, and afterUpdate
 * decides when the next one is asked for. fail and close end the session until another attach. A
 * slot of changed may delete the client, so code after a signal must not touch members unchecked.
 */
#include "cloud/rfb_client.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "cloud/screen_socket.h"
#include "base/app_clock.h"
#include "base/app_log.h"

namespace {

QString badServerText() { return QStringLiteral("Máy Chủ Màn Hình Không Đúng"); }
QString needsPasswordText() { return QStringLiteral("Máy Chủ Màn Hình Đòi Mật Khẩu"); }
QString strangeDataText() { return QStringLiteral("Dữ Liệu Màn Hình Lạ"); }
QString lostConnectionText() { return QStringLiteral("Mất Kết Nối"); }
QString decodeFailedText() { return QStringLiteral("Lỗi Giải Mã Màn Hình"); }

constexpr std::int32_t kRaw = 0;
constexpr std::int32_t kCopyRect = 1;
constexpr std::int32_t kZrle = 16;
constexpr std::int32_t kDesktopSize = -223;
constexpr std::int32_t kFence = -312;
constexpr std::int32_t kContinuousUpdates = -313;
constexpr std::uint32_t kFenceRequest = 0x80000000u;
constexpr std::uint32_t kShiftL = 0xFFE1;
constexpr qint64 kQueuedUpdateCost = 256;

void put8(QByteArray& out, unsigned v) { out.append(char(v & 0xFF)); }
// The protocol sends numbers with the high byte first: 0x1234 goes out as 12 34.
void put16(QByteArray& out, unsigned v) {
  put8(out, v >> 8);
  put8(out, v);
}
void put32(QByteArray& out, std::uint32_t v) {
  put16(out, v >> 16);
  put16(out, v & 0xFFFF);
}

// No length is checked here; the caller must hold two bytes for u16 and four for u32.
unsigned u16(const std::uint8_t* p) { return unsigned(p[0]) << 8 | p[1]; }
std::uint32_t u32(const std::uint8_t* p) { return std::uint32_t(u16(p)) << 16 | u16(p + 2); }
const std::uint8_t* bytesOf(const QByteArray& a) { return reinterpret_cast<const std::uint8_t*>(a.constData()); }

// 3.8 or a later 3.x: an older server's security steps differ from the fixed handshake.
bool versionAccepted(const QByteArray& v) {
  // The three digits at 8 to 10 are the minor version: "RFB 003.008" gives 8 and passes, "RFB
  // 003.003" gives 3 and does not.
  if (v.size() != 12 || !v.startsWith("RFB 003.") || v[11] != '\n') return false;
  int minor = 0;
  for (int i = 8; i < 11; ++i) {
    if (v[i] < '0' || v[i] > '9') return false;
    minor = minor * 10 + (v[i] - '0');
  }
  return minor >= 8;
}

bool needsShift(std::uint32_t keysym) {
  if (keysym >= 'A' && keysym <= 'Z') return true;
  static constexpr char kShifted[] = "~!@#$%^&*()_+{}|:<>?\"";
  // strchr also finds the string's closing zero, hence the test for keysym 0. The test for 128
  // comes first to keep larger keysyms, which are not ASCII, out of the search.
  return keysym < 128 && keysym != 0 && std::strchr(kShifted, int(keysym)) != nullptr;
}

}  // namespace

QString rfbCloseText(std::optional<int> code, const std::optional<QString>& reason) {
  // An absent code counts as 0 and gets the general text at the end. The reason is looked at only
  // for 4401.
  switch (code.value_or(0)) {
    case 4401:
      return reason && *reason == QLatin1String("session_replaced")
                 ? QStringLiteral("Tài Khoản Đã Đăng Nhập App Ở Máy Khác")
                 : QStringLiteral("Phiên Đăng Nhập Hết Hạn — Đăng Nhập Lại");
    case 4403:
      return QStringLiteral("Không Có Quyền Xem Tab Này");
    case 4404:
      return QStringLiteral("Không Tìm Thấy Tab");
    case 4410:
      return QStringLiteral("Hết Quyền Xem Tab");
    case 4423:
      return QStringLiteral("Tab Đang Bị Khóa");
    case 4503:
      return QStringLiteral("Cloud Chạy Tab Đang Mất Kết Nối");
    case 4504:
      return QStringLiteral("Cloud Không Phản Hồi — Thử Lại");
    case 4505:
      return QStringLiteral("Tab Đang Tắt — Bật Tab Rồi Xem Lại");
    default:
      return QStringLiteral("Đã Ngắt Kết Nối Màn Hình");
  }
}

RfbClient::RfbClient(QObject* parent) : QObject(parent) {}

RfbClient::~RfbClient() {
  // Set first, so that nothing in the teardown emits changed from a half-destroyed object.
  m_disposed = true;
  stopDecoding();
  dropSocket();
}

void RfbClient::attach(std::shared_ptr<ScreenSocket> socket, RfbAttachOptions options) {
  dropSocket();
  m_socket = std::move(socket);
  m_initialWidth = options.initialWidth;
  m_initialHeight = options.initialHeight;
  m_frameIntervalMs = std::max(0, options.frameIntervalMs);
  // An interval of 0 chooses continuous updates with the decode worker; a positive one chooses
  // single requests, that far apart at least, decoded in place.
  m_continuous = m_frameIntervalMs == 0;
  m_state = RfbState::Connecting;
  m_closeReason.reset();
  m_fbWidth = m_fbHeight = m_pictureWidth = m_pictureHeight = 0;
  m_picture.reset();
  m_frames = m_framesSubmitted = m_framesDone = 0;
  m_bytesReceived = m_decodeMicros = 0;
  m_continuousActive = m_continuousConfirmed = m_resumeContinuous = m_paused = m_disposed = m_running = false;
  m_requestClock.reset();
  m_paceTimer.reset();
  m_wait = Wait::None;
  m_chunks.clear();
  m_chunkOffset = m_available = 0;
  m_step = Step::Version;
  m_need = 12;
  m_update.clear();
  m_workerUpdates.clear();
  m_workerBytes = 0;
  m_fenceReplies.clear();
  m_fencesAnswered = 0;
  m_inflater.reset();
  m_decoder.reset();
  m_worker.reset();
  if (!m_socket) return;
  // Nothing larger than the session could hold is taken in by the socket either.
  m_socket->setIncomingLimit(m_limits.maxHeldBytes);
  connect(m_socket.get(), &ScreenSocket::received, this, &RfbClient::onBytes);
  connect(m_socket.get(), &ScreenSocket::ended, this, &RfbClient::onSocketEnded);
  // What the socket held before the signals were connected is fed in by hand. m_running is still
  // false, so onBytes only stores it until run.
  for (const QByteArray& early : m_socket->takeHeld()) onBytes(early);
}

void RfbClient::setLimitsForTesting(const RfbLimits& limits) {
  m_limits = limits;
  if (m_socket) m_socket->setIncomingLimit(m_limits.maxHeldBytes);
}

void RfbClient::run() {
  if (m_running || m_state == RfbState::Closed) return;
  m_running = true;
  try {
    // ZRLE data is one zlib stream over the whole connection, so the inflater lives as long as the
    // session; a new one in the middle could not read on.
    m_inflater = std::make_unique<ZlibInflater>();
  } catch (const std::exception& e) {
    appLogError(QStringLiteral("RFB"), QString::fromUtf8(e.what()));
    fail(decodeFailedText());
    return;
  }
  if (m_continuous)
    m_worker = RfbDecodeWorker::spawn(this, [this](bool ready) { onWorkerStarted(ready); }, m_workerHooks);
  // pump may emit changed, and a slot may delete this object; self tells before any member is
  // read.
  QPointer<RfbClient> self(this);
  pump();
  // A socket may have ended before the session was attached to it (a server that closes right
  // after its 101): its end is told once, so it is asked for here, after what came before it.
  if (self && m_state != RfbState::Closed && m_socket && m_socket->end() != ScreenSocketEnd::Open) onSocketEnded();
}

void RfbClient::close() {
  m_disposed = true;
  m_state = RfbState::Closed;
  m_requestClock.reset();
  m_paceTimer.reset();
  m_wait = Wait::None;
  stopDecoding();
  dropSocket();
  // A close by the owner is silent, unlike fail. The receivers of changed are cut off too, so they
  // must connect again before a later attach.
  disconnect(this, &RfbClient::changed, nullptr, nullptr);
}

void RfbClient::fail(const QString& text) {
  // The first failure wins: later ones do not replace its text or emit again.
  if (m_state == RfbState::Closed) return;
  m_state = RfbState::Closed;
  m_closeReason = text;
  m_requestClock.reset();
  m_paceTimer.reset();
  m_wait = Wait::None;
  stopDecoding();
  // Nothing more is read from a failed session, and its socket is not left open.
  dropSocket();
  // Emitted last, since a slot may delete this object.
  if (!m_disposed) Q_EMIT changed();
}

void RfbClient::stopDecoding() {
  if (m_worker) m_worker->stop();
  m_fenceReplies.clear();
  m_workerUpdates.clear();
  m_workerBytes = 0;
  m_update = {};
}

void RfbClient::dropSocket() {
  m_chunks.clear();
  m_chunkOffset = m_available = 0;
  if (!m_socket) return;
  // Disconnected before closing, so that our own close does not come back through onSocketEnded as
  // a failure.
  disconnect(m_socket.get(), nullptr, this, nullptr);
  m_socket->close();
  // Let go of it: a socket a server filled is not kept alive by the session that failed on it.
  m_socket.reset();
}

void RfbClient::onBytes(const QByteArray& message) {
  // Empty messages stay out of m_chunks: the readers below count on unread bytes in the front
  // chunk.
  if (message.isEmpty() || m_state == RfbState::Closed) return;
  m_bytesReceived += message.size();
  // m_available is the number of unread bytes over all chunks, the front one counted from
  // m_chunkOffset. take, appendTo and skip must keep it so.
  m_available += message.size();
  m_chunks.push_back(message);
  // Unread bytes and updates waiting in the worker share one limit, so a slow decoder cannot let
  // either grow without end.
  if (m_available + m_workerBytes > m_limits.maxHeldBytes) {
    fail(strangeDataText());
    return;
  }
  if (m_running) pump();
}

void RfbClient::onSocketEnded() {
  if (m_state == RfbState::Closed || !m_socket) return;
  switch (m_socket->end()) {
    case ScreenSocketEnd::Open:
      return;
    case ScreenSocketEnd::Broken:
      fail(lostConnectionText());
      return;
    case ScreenSocketEnd::BadData:
      fail(strangeDataText());
      return;
    case ScreenSocketEnd::Closed:
      // The text is made before fail lets go of the socket it is read from.
      fail(rfbCloseText(m_socket->closeCode(), m_socket->closeReason()));
      return;
  }
}

void RfbClient::send(const QByteArray& message) {
  if (m_state == RfbState::Closed || !m_socket) return;
  m_socket->send(message);
}

// Takes n bytes across chunk borders: from chunks of 5 and 10, take(12) copies 5 and 7 and leaves
// the offset at 7. n must not exceed m_available, or front() is called on an empty queue.
QByteArray RfbClient::take(qint64 n) {
  QByteArray out;
  out.reserve(n);
  while (out.size() < n) {
    const QByteArray& front = m_chunks.front();
    const qint64 part = std::min(n - out.size(), front.size() - m_chunkOffset);
    out.append(front.constData() + m_chunkOffset, part);
    m_chunkOffset += part;
    if (m_chunkOffset == front.size()) {
      m_chunks.pop_front();
      m_chunkOffset = 0;
    }
  }
  m_available -= n;
  return out;
}

// Walks the chunks as take does, with the same precondition, but appends straight to the update
// and so saves a temporary copy.
void RfbClient::appendTo(std::vector<std::uint8_t>& out, qint64 n) {
  while (n > 0) {
    const QByteArray& front = m_chunks.front();
    const qint64 part = std::min(n, front.size() - m_chunkOffset);
    const auto* from = bytesOf(front) + m_chunkOffset;
    out.insert(out.end(), from, from + part);
    m_chunkOffset += part;
    m_available -= part;
    n -= part;
    if (m_chunkOffset == front.size()) {
      m_chunks.pop_front();
      m_chunkOffset = 0;
    }
  }
}

void RfbClient::skip(qint64 n) {
  while (n > 0) {
    const qint64 part = std::min(n, m_chunks.front().size() - m_chunkOffset);
    m_chunkOffset += part;
    m_available -= part;
    n -= part;
    if (m_chunkOffset == m_chunks.front().size()) {
      m_chunks.pop_front();
      m_chunkOffset = 0;
    }
  }
}

void RfbClient::pump() {
  // Sending or a signal may lead back here. The inner call returns at once and the outer loop
  // picks up whatever it brought.
  if (m_pumping) return;
  QPointer<RfbClient> self(this);
  m_pumping = true;
  while (self && m_state != RfbState::Closed && m_wait == Wait::None) {
    bool more = false;
    try {
      more = step();
    } catch (const RfbDecodeError& e) {
      // A decode error carries a text fit to show; other exceptions are logged and shown as a
      // general one. Each of them ends the session, since a stream broken off in the middle has no
      // point to resume from.
      fail(QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
      appLogError(QStringLiteral("RFB"), QString::fromUtf8(e.what()));
      fail(decodeFailedText());
    } catch (...) {
      appLogError(QStringLiteral("RFB"), QStringLiteral("unknown error"));
      fail(decodeFailedText());
    }
    if (!more) break;
  }
  if (self) m_pumping = false;
}

// One step of the reader: false when it has to wait (for bytes, the worker or the pace) or the
// session ended.
bool RfbClient::step() {
  // Steps that copy or skip take what is there; all others wait for their whole head.
  const bool streaming = m_step == Step::RectPayload || m_step == Step::Skip || m_step == Step::ServerName;
  const bool waitsForNothing = m_step == Step::UpdateDone || m_step == Step::AfterUpdate;
  // A head is read only once it is there whole, so the cases below may take m_need bytes without a
  // check. The two steps that wait for nothing are exempt because m_need still holds the length of
  // a next rectangle header.
  if (!streaming && !waitsForNothing && m_available < m_need) return false;
  switch (m_step) {
    case Step::Version: {
      if (!versionAccepted(take(12))) {
        fail(badServerText());
        return false;
      }
      // All the client's answers go out at once, before the server's list of security types is
      // read. That saves round trips and works only because None is the one type accepted.
      sendHandshake();
      m_step = Step::SecurityCount;
      m_need = 1;
      return true;
    }
    case Step::SecurityCount: {
      const int count = std::uint8_t(take(1)[0]);
      // A count of 0 means that the server refuses; a length and a reason text follow.
      if (count == 0) {
        m_step = Step::ReasonLength;
        m_need = 4;
      } else {
        m_step = Step::SecurityTypes;
        m_need = count;
      }
      return true;
    }
    case Step::SecurityTypes: {
      // The list is one byte per type, and 1 is None, which the handshake has already chosen.
      if (!take(m_need).contains('\x01')) {
        fail(needsPasswordText());
        return false;
      }
      m_step = Step::SecurityResult;
      m_need = 4;
      return true;
    }
    case Step::SecurityResult: {
      if (u32(bytesOf(take(4))) != 0) {
        m_step = Step::ReasonLength;
        m_need = 4;
      } else {
        m_step = Step::ServerInit;
        m_need = 24;
      }
      return true;
    }
    case Step::ReasonLength: {
      const qint64 length = u32(bytesOf(take(4)));
      // ReasonText waits for the whole text in memory, so its length is limited before it becomes
      // m_need.
      if (length > m_limits.maxText) {
        fail(strangeDataText());
        return false;
      }
      m_step = Step::ReasonText;
      m_need = length;
      return true;
    }
    case Step::ReasonText:
      fail(QString::fromLatin1(take(m_need)));
      return false;
    case Step::ServerInit: {
      const QByteArray head = take(24);
      const int w = int(u16(bytesOf(head)));
      const int h = int(u16(bytesOf(head) + 2));
      // The head is width, height, 16 bytes of pixel format and the name's length at 20. The
      // server's format is passed over because the handshake sets its own.
      const qint64 nameLength = u32(bytesOf(head) + 20);
      if (w > m_limits.maxSide || h > m_limits.maxSide || nameLength > m_limits.maxText) {
        fail(strangeDataText());
        return false;
      }
      m_fbWidth = m_pictureWidth = w;
      m_fbHeight = m_pictureHeight = h;
      if (m_continuous) {
        // Continuous mode has no decoder here yet, so an opaque black picture of the right size
        // stands in until the first decoded one.
        auto black = std::make_shared<PixelBlock>(std::size_t(w) * std::size_t(h));
        std::fill_n(black->words(), black->size(), 0xFF000000u);
        m_picture = std::move(black);
      } else {
        m_decoder = std::make_unique<RfbDecoder>(m_inflater.get());
        m_decoder->resize(w, h);
        m_picture = m_decoder->pixels();
      }
      m_step = Step::ServerName;
      m_need = nameLength;
      return true;
    }
    case Step::ServerName: {
      const qint64 n = std::min(m_need, m_available);
      skip(n);
      m_need -= n;
      if (m_need > 0) return false;
      // The handshake has already asked for the full picture at the expected size; only a
      // different real size needs a new request.
      if (m_fbWidth != m_initialWidth || m_fbHeight != m_initialHeight) requestUpdate(m_fbWidth, m_fbHeight, false);
      m_state = RfbState::Connected;
      m_step = Step::MessageType;
      m_need = 1;
      if (!m_disposed) Q_EMIT changed();
      return true;
    }
    case Step::MessageType: {
      const int type = std::uint8_t(take(1)[0]);
      switch (type) {
        case 0:
          m_step = Step::UpdateHead;
          m_need = 3;
          return true;
        case 1:
          m_step = Step::ColourMapHead;
          m_need = 5;
          return true;
        case 2:
          return true;  // Bell
        case 3:
          m_step = Step::CutTextHead;
          m_need = 7;
          return true;
        case 150:
          endOfContinuousUpdates();
          return true;
        case 248:
          m_step = Step::FenceHead;
          m_need = 8;
          return true;
        default:
          // The length of an unknown message is unknown too, so the start of the next one cannot
          // be found.
          fail(strangeDataText());
          return false;
      }
    }
    case Step::UpdateHead: {
      m_update.clear();
      appendTo(m_update, 3);
      // The three bytes are one of padding and the number of rectangles. They stay in m_update
      // because the decoder is given the update whole.
      m_rectsLeft = int(u16(m_update.data() + 1));
      m_step = m_rectsLeft > 0 ? Step::RectHeader : Step::UpdateDone;
      m_need = 12;
      return true;
    }
    case Step::RectHeader: {
      const std::size_t at = m_update.size();
      appendTo(m_update, 12);
      // Taken after the append, which may move the buffer; that is why at is an index and not a
      // pointer.
      const std::uint8_t* head = m_update.data() + at;
      m_rectWidth = int(u16(head + 4));
      m_rectHeight = int(u16(head + 6));
      const auto encoding = std::int32_t(u32(head + 8));
      const bool known = encoding == kRaw || encoding == kCopyRect || encoding == kZrle || encoding == kDesktopSize;
      if (!known) {
        fail(QString::fromUtf8(rfbUnknownEncodingText(encoding)));
        return false;
      }
      if (m_rectWidth > m_limits.maxSide || m_rectHeight > m_limits.maxSide) {
        fail(strangeDataText());
        return false;
      }
      // A size change has no payload. Its header stays in the update, and a running continuous
      // mode is asked for again with the new area.
      if (encoding == kDesktopSize) {
        m_fbWidth = m_rectWidth;
        m_fbHeight = m_rectHeight;
        if (m_continuousActive) setContinuousUpdates(true);
        m_step = --m_rectsLeft > 0 ? Step::RectHeader : Step::UpdateDone;
        m_need = 12;
        return true;
      }
      if (encoding == kZrle) {
        m_step = Step::ZrleLength;
        m_need = 4;
        return true;
      }
      // Raw is four bytes a pixel, so 330 × 350 takes 462000; CopyRect is only its source point,
      // two 16-bit numbers. Widening before the product keeps large sides from overflowing int.
      m_need = encoding == kRaw ? qint64(m_rectWidth) * m_rectHeight * 4 : 4;
      if (qint64(m_update.size()) + m_need > m_limits.maxUpdateBytes) {
        fail(strangeDataText());
        return false;
      }
      m_step = Step::RectPayload;
      return true;
    }
    case Step::ZrleLength: {
      const std::size_t at = m_update.size();
      appendTo(m_update, 4);
      m_need = u32(m_update.data() + at);
      // The announced length is checked against what a rectangle of this size can need, before any
      // of it is gathered.
      if (std::size_t(m_need) > zrleDataBound(m_rectWidth, m_rectHeight) ||
          qint64(m_update.size()) + m_need > m_limits.maxUpdateBytes) {
        fail(strangeDataText());
        return false;
      }
      m_step = Step::RectPayload;
      return true;
    }
    case Step::RectPayload: {
      const qint64 n = std::min(m_need, m_available);
      appendTo(m_update, n);
      m_need -= n;
      // The rest of the payload comes with later messages; m_need already counts only what is
      // missing.
      if (m_need > 0) return false;
      m_step = --m_rectsLeft > 0 ? Step::RectHeader : Step::UpdateDone;
      m_need = 12;
      return true;
    }
    case Step::UpdateDone:
      return finishUpdate();
    case Step::AfterUpdate:
      return afterUpdate();
    case Step::ColourMapHead: {
      const QByteArray head = take(5);
      m_step = Step::Skip;
      // Each entry is three 16-bit colours, so 10 entries are 60 bytes. They are skipped because
      // the session uses true colour.
      m_need = qint64(u16(bytesOf(head) + 3)) * 6;
      return true;
    }
    case Step::CutTextHead: {
      // Skipped as it arrives, however long it says it is.
      const QByteArray head = take(7);
      m_step = Step::Skip;
      m_need = u32(bytesOf(head) + 3);
      return true;
    }
    case Step::Skip: {
      const qint64 n = std::min(m_need, m_available);
      skip(n);
      m_need -= n;
      if (m_need > 0) return false;
      m_step = Step::MessageType;
      m_need = 1;
      return true;
    }
    case Step::FenceHead: {
      const QByteArray head = take(8);
      m_fenceFlags = u32(bytesOf(head) + 3);
      m_step = Step::FencePayload;
      // The length is a single byte, so a fence payload is at most 255 bytes and needs no limit of
      // its own.
      m_need = std::uint8_t(head[7]);
      return true;
    }
    case Step::FencePayload: {
      const QByteArray payload = take(m_need);
      m_step = Step::MessageType;
      m_need = 1;
      serverFence(m_fenceFlags, payload);
      return m_state != RfbState::Closed;
    }
  }
  return false;
}

bool RfbClient::finishUpdate() {
  if (m_worker && m_worker->start() == RfbDecodeWorker::Start::Starting) {
    // m_step stays at UpdateDone, so the same update comes back here when onWorkerStarted pumps
    // again.
    m_wait = Wait::WorkerStart;
    return false;
  }
  m_step = Step::AfterUpdate;
  if (decodesInWorker()) {
    // Told before each submit, because a size rectangle in this update may have changed the
    // screen.
    m_worker->resize(m_fbWidth, m_fbHeight);
    // Counted with what a queued update costs besides its bytes, so that a flood of empty
    // updates is bounded too.
    const auto size = qint64(m_update.size()) + kQueuedUpdateCost;
    m_workerUpdates.push_back(size);
    m_workerBytes += size;
    m_worker->submit(std::move(m_update));
    m_update = {};
    ++m_framesSubmitted;
    // Checked again here because the update was charged its extra cost, which onBytes did not
    // count.
    if (m_workerBytes + m_available > m_limits.maxHeldBytes) {
      fail(strangeDataText());
      return false;
    }
    return true;
  }
  // Reached in continuous mode when the worker is not in use: the decoder is then made at the
  // first update and kept.
  if (!m_decoder) {
    m_decoder = std::make_unique<RfbDecoder>(m_inflater.get());
    m_decoder->resize(m_fbWidth, m_fbHeight);
  }
  const auto started = std::chrono::steady_clock::now();
  // Blocks this thread while it decodes; an exception from it ends the session in pump.
  m_decoder->decodeUpdate(m_update);
  m_decodeMicros +=
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
  m_pictureWidth = m_decoder->width();
  m_pictureHeight = m_decoder->height();
  m_picture = m_decoder->pixels();
  ++m_frames;
  if (!m_disposed) Q_EMIT changed();
  return true;
}

bool RfbClient::afterUpdate() {
  // The server sends on its own now, so no request is made.
  if (m_continuousActive) {
    m_step = Step::MessageType;
    m_need = 1;
    return true;
  }
  if (m_requestClock && m_requestClock->isActive()) {
    // The wait ends one frame interval after the last request, whatever is sent meanwhile.
    m_paceTimer = std::move(m_requestClock);
    // If setPaused sends a request during the wait, that starts a clock with a new serial. The one
    // kept here still ends the wait, so the pace does not slip: at an interval of 100 ms, an
    // update finished after 30 waits 70 more.
    m_paceSerial = m_clockSerial;
    m_wait = Wait::Pace;
    return false;
  }
  m_step = Step::MessageType;
  m_need = 1;
  // A paused session asks for nothing, so the updates stop by themselves; setPaused starts them
  // again.
  if (!m_paused) requestUpdate(m_fbWidth, m_fbHeight, true);
  return true;
}

void RfbClient::onClockElapsed(int serial) {
  // A clock that runs out while an update is still on its way changes nothing: afterUpdate then
  // finds it inactive and asks at once.
  if (m_wait != Wait::Pace || serial != m_paceSerial || m_state == RfbState::Closed) return;
  m_wait = Wait::None;
  m_paceTimer.reset();
  m_step = Step::MessageType;
  m_need = 1;
  if (!m_paused) requestUpdate(m_fbWidth, m_fbHeight, true);
  pump();
}

void RfbClient::onWorkerStarted(bool ready) {
  // The worker may finish starting after the session ended; it is stopped then instead of being
  // left running.
  if (m_state == RfbState::Closed) {
    if (m_worker) m_worker->stop();
    return;
  }
  Q_UNUSED(ready);  // not ready: decoded in place from now on
  if (m_wait == Wait::WorkerStart) {
    m_wait = Wait::None;
    pump();
  }
}

void RfbClient::onWorkerFrame(int frames, qint64 micros, std::shared_ptr<const PixelBlock> picture, int width,
                              int height) {
  if (m_disposed || m_state == RfbState::Closed) return;
  if (micros > 0) m_decodeMicros += micros;
  // frames is a running total. From 3 done to 5, the two oldest sizes are given back, which lowers
  // the total that onBytes checks.
  for (int done = m_framesDone; done < frames && !m_workerUpdates.empty(); ++done) {
    m_workerBytes -= m_workerUpdates.front();
    m_workerUpdates.pop_front();
  }
  m_frames = m_framesDone = frames;
  // Replies go out in the order of their fences, each once the updates submitted before it are
  // decoded.
  while (!m_fenceReplies.empty() && m_fenceReplies.front().afterFrames <= m_framesDone) {
    send(m_fenceReplies.front().message);
    m_fenceReplies.pop_front();
    ++m_fencesAnswered;
  }
  // A report without a picture still settles the counts and the fences, but there is nothing new
  // to show.
  if (picture) {
    m_picture = std::move(picture);
    m_pictureWidth = width;
    m_pictureHeight = height;
    Q_EMIT changed();
  }
}

void RfbClient::onWorkerFailed(const QString& text) { fail(text); }

// The meaning depends on the state. While continuous updates are on, it ends them and single
// requests take over. The first one otherwise announces that the server can do them, and they are
// switched on. A later one, such as the answer to our own switching off for a pause, changes
// nothing.
void RfbClient::endOfContinuousUpdates() {
  if (m_continuousActive) {
    // The server stopped them.
    m_continuousActive = false;
    if (!m_paused) requestUpdate(m_fbWidth, m_fbHeight, true);
  } else if (!m_continuousConfirmed && m_continuous) {
    m_continuousConfirmed = true;
    if (m_paused) {
      // The support is only noted during a pause; setPaused switches the updates on when it ends.
      m_resumeContinuous = true;
    } else {
      m_continuousActive = true;
      setContinuousUpdates(true);
    }
  }
}

void RfbClient::serverFence(std::uint32_t flags, const QByteArray& payload) {
  // Without this bit the message is an answer, and answering it could go back and forth without
  // end.
  if (!(flags & kFenceRequest)) return;
  QByteArray reply;
  put8(reply, 248);
  put8(reply, 0);
  put16(reply, 0);
  put32(reply, flags & 3u);  // BlockBefore and BlockAfter kept; SyncNext and Request cleared
  put8(reply, unsigned(payload.size()));
  reply.append(payload);
  // A reply waits until the worker has decoded what came before the fence.
  if (m_fenceReplies.empty() && m_framesSubmitted - m_framesDone <= 1) {
    // One update may still be in the worker, so a server that waits for the reply can keep the
    // next one coming. While older replies are queued this way is closed, or they would be
    // overtaken.
    send(reply);
    ++m_fencesAnswered;
    return;
  }
  if (int(m_fenceReplies.size()) >= m_limits.maxQueuedFences) {
    fail(strangeDataText());
    return;
  }
  // With 7 updates submitted and 5 done, the reply waits until 7 are done.
  m_fenceReplies.push_back({m_framesSubmitted, reply});
}

void RfbClient::sendHandshake() {
  send(QByteArrayLiteral("RFB 003.008\n"));
  send(QByteArray(1, '\x01'));  // security None
  send(QByteArray(1, '\x01'));  // ClientInit: shared
  QByteArray format;
  put8(format, 0);
  put8(format, 0);
  put16(format, 0);
  put8(format, 32);  // bits per pixel
  put8(format, 24);  // depth
  put8(format, 0);   // little-endian
  put8(format, 1);   // true colour
  // Largest value 255 for each colour, with shifts 0, 8 and 16 in little-endian order: the bytes
  // arrive as red, green, blue and a spare one, the layout that pictureImage declares. Change both
  // together.
  put16(format, 255);
  put16(format, 255);
  put16(format, 255);
  put8(format, 0);  // red shift
  put8(format, 8);
  put8(format, 16);
  put8(format, 0);
  put16(format, 0);
  send(format);
  // The order states the preference, ZRLE first. DesktopSize carries no pixels; it tells the
  // server that size changes are understood.
  std::vector<std::int32_t> encodings{kZrle, kCopyRect, kRaw, kDesktopSize};
  if (m_continuous) {
    encodings.push_back(kFence);
    encodings.push_back(kContinuousUpdates);
  }
  QByteArray set;
  put8(set, 2);
  put8(set, 0);
  put16(set, unsigned(encodings.size()));
  for (std::int32_t e : encodings) put32(set, std::uint32_t(e));
  send(set);
  // Asks before the real size is known, to save a round trip; ServerName corrects a wrong guess.
  if (m_initialWidth > 0 && m_initialHeight > 0) requestUpdate(m_initialWidth, m_initialHeight, false);
}

void RfbClient::requestUpdate(int width, int height, bool incremental) {
  QByteArray m;
  put8(m, 3);
  put8(m, incremental ? 1 : 0);
  put16(m, 0);
  put16(m, 0);
  put16(m, unsigned(width));
  put16(m, unsigned(height));
  send(m);
  if (m_frameIntervalMs > 0) {
    // The serial lets onClockElapsed tell this clock from one already kept for a wait.
    const int serial = ++m_clockSerial;
    m_requestClock = appClock().singleShot(m_frameIntervalMs, this, [this, serial] { onClockElapsed(serial); });
  }
}

void RfbClient::setContinuousUpdates(bool enable) {
  QByteArray m;
  put8(m, 150);
  put8(m, enable ? 1 : 0);
  put16(m, 0);
  put16(m, 0);
  put16(m, unsigned(m_fbWidth));
  put16(m, unsigned(m_fbHeight));
  send(m);
}

void RfbClient::setPaused(bool paused) {
  if (paused == m_paused) return;
  m_paused = paused;
  // Before the connection stands only the flag is kept; afterUpdate and endOfContinuousUpdates
  // read it later.
  if (m_state != RfbState::Connected) return;
  if (paused) {
    if (m_continuousActive) {
      m_continuousActive = false;
      m_resumeContinuous = true;
      setContinuousUpdates(false);
    }
    return;
  }
  if (m_resumeContinuous) {
    m_resumeContinuous = false;
    m_continuousActive = true;
    setContinuousUpdates(true);
  }
  // A full picture, not an incremental one, because changes during the pause may have been missed.
  // It also sets the chain of single requests going again.
  requestUpdate(m_fbWidth, m_fbHeight, false);
}

void RfbClient::sendPointer(int x, int y, bool pressed) {
  if (m_state != RfbState::Connected) return;
  QByteArray m;
  put8(m, 5);
  put8(m, pressed ? 1 : 0);
  // Kept inside the screen: a width of 330 allows 0 to 329. The inner max keeps the bounds in
  // order when the size is still 0.
  put16(m, unsigned(std::clamp(x, 0, std::max(0, m_fbWidth - 1))));
  put16(m, unsigned(std::clamp(y, 0, std::max(0, m_fbHeight - 1))));
  send(m);
}

namespace {

QByteArray keyEvent(std::uint32_t keysym, bool down) {
  QByteArray m;
  put8(m, 4);
  put8(m, down ? 1 : 0);
  put16(m, 0);
  put32(m, keysym);
  return m;
}

}  // namespace

void RfbClient::sendKey(std::uint32_t keysym, bool down) {
  if (m_state != RfbState::Connected) return;
  if (!needsShift(keysym)) {
    send(keyEvent(keysym, down));
  } else if (down) {
    // Shift encloses the key: pressed before it and released after it, so the server sees the
    // character with Shift held at both ends.
    send(keyEvent(kShiftL, true));
    send(keyEvent(keysym, true));
  } else {
    send(keyEvent(keysym, false));
    send(keyEvent(kShiftL, false));
  }
}

// Sends the key as it is, without the Shift that sendKey adds.
void RfbClient::sendKeyDown(std::uint32_t keysym) {
  if (m_state != RfbState::Connected) return;
  send(keyEvent(keysym, true));
}

QImage RfbClient::pictureImage() const {
  // The block must hold exactly width × height pixels, since QImage reads from it without a check
  // of its own.
  if (!m_picture || m_pictureWidth <= 0 || m_pictureHeight <= 0 ||
      m_picture->size() != std::size_t(m_pictureWidth) * std::size_t(m_pictureHeight))
    return {};
  // The image shares the pixels instead of copying them. This heap-held pointer keeps the block
  // alive until the last QImage using it is gone and the cleanup function deletes it, even if the
  // client has moved on to another picture.
  auto* keep = new std::shared_ptr<const PixelBlock>(m_picture);
  return QImage(
      m_picture->bytes(), m_pictureWidth, m_pictureHeight, qsizetype(m_pictureWidth) * 4, QImage::Format_RGBA8888,
      [](void* p) { delete static_cast<std::shared_ptr<const PixelBlock>*>(p); }, keep);
}
