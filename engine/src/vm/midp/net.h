// The machine's sockets behind the natives of vqx/vm/Net: a table of at most 4096 slots, each
// free, connecting (it owns a connect race of plain or TLS attempts), or open (a non-blocking
// TCP socket with Nagle's algorithm off, or a TLS stream). Java names a slot by a handle,
// ((generation << 12) | slot) + 1, so a handle of a slot that was closed and taken again no
// longer finds it. Nothing here waits: a connect, a read with nothing to read, a write without
// room and a TLS close still draining put the calling Java thread to sleep for a few
// milliseconds and end with Park, so the same native runs again while other threads and the
// frames go on. The table is touched only on the session thread; connection attempts run on
// the race's worker threads and never touch the machine. Dropping the machine drops every
// race (cancelling its attempts) and closes every socket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>

#include "vm/javase/race.h"
#include "vm/javase/tls_stream.h"
#include "vm/native.h"
#include "vm/thread.h"

namespace kv {

struct SocketSlot {
  enum Kind : uint8_t { Free, ConnectingTcp, OpenTcp, ConnectingTls, OpenTls };
  Kind kind = Free;
  std::unique_ptr<TcpRace> tcp_race;  // ConnectingTcp
  std::unique_ptr<TlsRace> tls_race;  // ConnectingTls
  Socket tcp;                         // OpenTcp
  std::unique_ptr<TlsStream> tls;     // OpenTls
};

struct ReadTimeout {
  std::optional<Instant> wait_start;  // when the current wait for data began
  uint32_t ms = 0;                    // 0: no time-out
};

// A TLS stream whose close still has records to send, drained by the thread that closed it.
struct ClosingStream {
  std::unique_ptr<TlsStream> stream;
  Instant give_up;
};

// A thread's connect in progress: the slot and the generation it had when taken.
struct PendingConnect {
  size_t slot = 0;
  uint32_t generation = 0;
};

inline constexpr size_t kMaxSockets = 4096;

struct SocketTable {
  std::vector<SocketSlot> slots;
  std::vector<uint32_t> generations;  // 18-bit, raised each time a free slot is taken again
  std::map<size_t, PendingConnect> pending_connects;  // by thread index
  std::map<size_t, uint32_t> raced;                   // by slot; only values other than 0
  std::map<size_t, ReadTimeout> read_timeouts;        // by slot
  std::map<size_t, Instant> last_data;                // by slot: when a read last delivered
  std::map<size_t, ClosingStream> closing;            // by thread index

  // The rules of every connect race; tests may shorten them.
  RaceOptions race_options;
  // How long a TLS close may wait for the peer to take the records the game was told were
  // written, before the socket is shut down anyway.
  Duration close_drain_limit = std::chrono::seconds(5);
};

// The machine's table, made on first use.
SocketTable& socket_table(Vm& vm);

// Puts the slot into the first free place (raising that place's generation), or appends it;
// none when 4096 slots are in use. The owner is the class the opening thread works for.
std::optional<size_t> insert_socket(Vm& vm, SocketSlot slot, std::optional<uint32_t> owner);
int32_t socket_handle(const SocketTable& table, size_t slot);
// The slot a handle names, when the handle is valid (the slot may be free).
std::optional<size_t> slot_of_handle(const SocketTable& table, int32_t handle);

// The natives of vqx/vm/Net (static). connect and connectTls serve both their forms: a third
// argument is the time-out in milliseconds after which no further attempt starts.
NativeOutcome n_Net_connect(Vm& vm, CallingThread& caller, std::span<const Value> args);
NativeOutcome n_Net_connectTls(Vm& vm, CallingThread& caller, std::span<const Value> args);
NativeOutcome n_Net_raced(Vm& vm, CallingThread& caller, std::span<const Value> args);            // raced(I)I
NativeOutcome n_Net_peerCertificates(Vm& vm, CallingThread& caller, std::span<const Value> args);  // (I)[[B
NativeOutcome n_Net_setTimeout(Vm& vm, CallingThread& caller, std::span<const Value> args);       // (II)V
NativeOutcome n_Net_read(Vm& vm, CallingThread& caller, std::span<const Value> args);             // (I[BII)I
NativeOutcome n_Net_write(Vm& vm, CallingThread& caller, std::span<const Value> args);            // (I[BII)I
NativeOutcome n_Net_available(Vm& vm, CallingThread& caller, std::span<const Value> args);        // (I)I
NativeOutcome n_Net_close(Vm& vm, CallingThread& caller, std::span<const Value> args);            // (I)V

}  // namespace kv
