/*
 * Runs the socket natives as short non-blocking steps. A call that cannot finish puts its Java
 * thread to sleep for a few milliseconds, parks, and is later run again from the top with the same
 * arguments. What such a call must remember between runs is kept in the SocketTable, by thread for
 * connects and closes and by slot for read timeouts. Java code holds integer handles built from a
 * slot number and its generation, so a handle kept after the slot was reused stops matching. A
 * parallel owner list lets all sockets opened for a game class be closed together.
 */
#include "vm/midp/net.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "vm/gc.h"
#include "vm/heap.h"
#include "vm/midp/state.h"
#include "vm/objects.h"
#include "vm/switches.h"
#include "vm/text.h"
#include "vm/vm.h"

namespace kv {

// Delete needs the complete SocketTable type, so the deleter is defined here and holders of the
// pointer can do with a forward declaration.
void SocketTableDelete::operator()(SocketTable* table) const { delete table; }

namespace {

using namespace std::chrono_literals;

// 18 generation bits above 12 slot bits make 30, so a handle stays a positive int even after 1 is
// added. The generation wraps to 0 after 262,143.
constexpr uint32_t kGenerationMask = (1u << 18) - 1;
// Upper limit for one read call; a longer request is answered with a partial count.
constexpr size_t kReadChunk = 65536;
// Also the largest count n_Net_available can report for a plain TCP socket.
constexpr size_t kPeekChunk = 4096;
// After data arrived a reader looks again sooner: the rest of a response usually follows.
constexpr auto kRecentData = 300ms;

void trace_line(const std::string& line) {
  std::string out = "[mạng] " + line + "\n";
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

// Request and status lines of HTTP passing through the socket natives.
void trace_http_line(std::string_view label, std::span<const uint8_t> bytes) {
  // Only the text before the first line break is looked at: "GET /a HTTP/1.1" is traced without
  // its headers, and a chunk from the middle of a body usually prints nothing.
  size_t end = 0;
  while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
  std::string line = utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), end));
  for (std::string_view start : {"GET ", "POST ", "HEAD ", "PUT ", "HTTP/"}) {
    if (line.starts_with(start)) {
      trace_line(std::string(label) + " " + line);
      return;
    }
  }
}

// Replaces the thread's state with a sleep until now plus d. Locals of the native are lost, so
// progress must be in the SocketTable before this is called.
NativeOutcome sleep_and_repeat(Vm& vm, CallingThread& caller, Duration d) {
  ThreadState st;
  st.tag = ThreadState::Sleeping;
  st.deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(d);
  vm.threads[caller.thread].state = st;
  return NativeOutcome::make_park();
}

bool is_platform_class(const Vm& vm, uint32_t cls) {
  std::string_view n = *vm.classes[cls].name;
  return n.starts_with("java/") || n.starts_with("javax/") || n.starts_with("vqx/");
}

// The class the calling thread works for, recorded as the owner of the sockets it opens so
// that stopping a game slot closes them: the game class at the bottom of its frames (above
// Thread.run when it started there), else its Thread object's class or Runnable's class.
std::optional<uint32_t> opening_owner(const Vm& vm, const CallingThread& caller) {
  const std::vector<Frame>& frames = caller.frames;
  if (!frames.empty()) {
    uint32_t bottom = frames.front().method->cls;
    // A game class at the very bottom settles it, whatever platform code it has called since.
    if (!is_platform_class(vm, bottom)) return bottom;
    if (*vm.classes[bottom].name != "java/lang/Thread") return std::nullopt;
    // Walks upward from Thread.run, so the first game class found is the one nearest to where the
    // thread started, not the one calling connect.
    for (const Frame& f : frames) {
      if (!is_platform_class(vm, f.method->cls)) return f.method->cls;
    }
  }
  ObjId thread_object = vm.threads[caller.thread].thread_object;
  if (thread_object == 0) return std::nullopt;
  // Reached when the frames name no game class: a game's own Thread subclass is the owner,
  // otherwise the object in the thread's target field is tried.
  const HeapEntry& object = heap_entry(vm.heap, thread_object);
  if (!is_platform_class(vm, object.cls)) return object.cls;
  if (object.data.kind() != DataKind::Instance || vm.thread_target_slot >= object.data.length()) return std::nullopt;
  const Value& target = object.data.fields()[vm.thread_target_slot];
  if (target.tag != ValueTag::Ref || target.ref == 0) return std::nullopt;
  uint32_t target_class = heap_entry(vm.heap, target.ref).cls;
  if (is_platform_class(vm, target_class)) return std::nullopt;
  return target_class;
}

// These maps are keyed by slot number alone, so entries left behind would pass one socket's
// timeout or data time to the next socket in that slot.
void forget_slot_entries(SocketTable& t, size_t slot) {
  t.read_timeouts.erase(slot);
  t.last_data.erase(slot);
  t.raced.erase(slot);
}

void mark_owner_free(Vm& vm, size_t slot) {
  if (slot < midp_state(vm).socket_owners.size()) midp_state(vm).socket_owners[slot] = SocketOwner{};
}

// Drops what the slot holds without any goodbye to the peer and frees it.
void free_slot(Vm& vm, size_t slot) {
  // The generation is left as it is; insert_socket raises it on reuse. Until then an old handle
  // still resolves to this slot, and open_slot turns it away because the kind is not open.
  SocketTable& t = socket_table(vm);
  t.slots[slot] = SocketSlot{};
  forget_slot_entries(t, slot);
  mark_owner_free(vm, slot);
}

// The exception type depends on these phrases in the error text, so rewording them where they are
// produced would turn an UnknownHostException into a plain IOException.
bool names_unknown_host(std::string_view text) {
  return text.find("invalid host name") != std::string_view::npos || text.find("no address") != std::string_view::npos ||
         text.find("failed to lookup") != std::string_view::npos;
}

NativeOutcome connect_failed(Vm& vm, CallingThread& caller, const std::string& text) {
  return throw_outcome(vm, caller, names_unknown_host(text) ? "java/net/UnknownHostException" : "java/io/IOException",
                       text);
}

NativeOutcome socket_closed(Vm& vm, CallingThread& caller) {
  return throw_outcome(vm, caller, "java/io/IOException", "socket closed");
}

// Runs on each repeat of a connect. While the race is undecided the pending entry stays and the
// thread sleeps again; any other result removes the entry, since the thread's next connect would
// otherwise be taken for a repeat of this one.
NativeOutcome collect_connect(Vm& vm, CallingThread& caller, PendingConnect pending) {
  SocketTable& t = socket_table(vm);
  const size_t s = pending.slot;
  // A slot closed meanwhile (by another thread, or taken again since) is no longer this
  // thread's connect.
  bool ours = s < t.slots.size() && t.generations[s] == pending.generation;
  SocketSlot* slot = ours ? &t.slots[s] : nullptr;
  bool tcp = slot && slot->kind == SocketSlot::ConnectingTcp;
  bool tls = slot && slot->kind == SocketSlot::ConnectingTls;
  if (!tcp && !tls) {
    t.pending_connects.erase(caller.thread);
    return connect_failed(vm, caller, "connect failed");
  }
  std::optional<IoError> failure;
  if (tcp) {
    auto r = poll_tcp_race(*slot->tcp_race);
    if (!r) return sleep_and_repeat(vm, caller, 5ms);
    if (r->ok()) {
      Socket socket = std::move(r->value());
      // The read and write natives count on WouldBlock to know when to park. If the mode cannot be
      // set the connect fails, and the socket is closed as it leaves this scope.
      if (auto e = socket.set_nonblocking(true)) {
        failure = *e;
      } else {
        (void)socket.set_nodelay(true);
        // Taken before the reset below, which destroys the race that holds it.
        uint32_t raced = slot->tcp_race->raced();
        slot->tcp_race.reset();
        slot->tcp = std::move(socket);
        slot->kind = SocketSlot::OpenTcp;
        // Zero is not stored, because n_Net_raced answers 0 for a slot without an entry.
        if (raced != 0) t.raced[s] = raced;
      }
    } else {
      failure = r->error();
    }
  } else {
    auto r = poll_tls_race(*slot->tls_race);
    if (!r) return sleep_and_repeat(vm, caller, 5ms);
    if (r->ok()) {
      uint32_t raced = slot->tls_race->raced();
      slot->tls_race.reset();
      slot->tls = std::make_unique<TlsStream>(std::move(r->value()));
      slot->kind = SocketSlot::OpenTls;
      if (raced != 0) t.raced[s] = raced;
    } else {
      failure = r->error();
    }
  }
  t.pending_connects.erase(caller.thread);
  if (failure) {
    // The slot is still of a connecting kind here, so freeing it also destroys the finished race.
    free_slot(vm, s);
    return connect_failed(vm, caller, failure->text);
  }
  return NativeOutcome::make_int(socket_handle(t, s));
}

// The first call checks the arguments, starts the race, takes a slot and records it under the
// calling thread. Later calls find that record and only collect the result, so one thread has at
// most one connect under way.
NativeOutcome connect_native(Vm& vm, CallingThread& caller, std::span<const Value> args, bool tls) {
  SocketTable& t = socket_table(vm);
  // Must come before the argument checks: a repeated call would otherwise start a second race and
  // take a second slot.
  if (auto it = t.pending_connects.find(caller.thread); it != t.pending_connects.end()) {
    return collect_connect(vm, caller, it->second);
  }
  ObjId host_ref = arg_ref(args, 0);
  int32_t port = arg_int(args, 1);
  // The form without a timeout argument passes 0.
  int32_t timeout = args.size() > 2 ? arg_int(args, 2) : 0;
  if (host_ref == 0) return throw_null_pointer(vm, caller);
  if (port < 1 || port > 65535) return throw_outcome(vm, caller, "java/lang/IllegalArgumentException", "port");
  std::string host = string_text(vm, host_ref);
  if (EngineSwitches::trace_net()) trace_line(std::string(tls ? "nối TLS " : "nối ") + host + ":" + std::to_string(port));
  // No worker is started for a connect that has no slot to go to.
  bool full = t.slots.size() >= kMaxSockets &&
              std::none_of(t.slots.begin(), t.slots.end(), [](const SocketSlot& s) { return s.kind == SocketSlot::Free; });
  if (full) return throw_outcome(vm, caller, "java/io/IOException", "too many open sockets");
  Duration limit = race_timeout_from_millis(timeout);
  SocketSlot slot;
  if (tls) {
    slot.kind = SocketSlot::ConnectingTls;
    slot.tls_race = start_tls_race(host, uint16_t(port), limit, t.race_options);
  } else {
    slot.kind = SocketSlot::ConnectingTcp;
    slot.tcp_race = start_tcp_race(host, uint16_t(port), limit, t.race_options);
  }
  auto s = insert_socket(vm, std::move(slot), opening_owner(vm, caller));
  if (!s) return throw_outcome(vm, caller, "java/io/IOException", "too many open sockets");
  // The generation is read after insert_socket, which may have just raised it. It lets
  // collect_connect notice that the slot was closed and given to another socket.
  t.pending_connects[caller.thread] = PendingConnect{*s, t.generations[*s]};
  return sleep_and_repeat(vm, caller, 5ms);
}

// The open slot a handle names, or null.
SocketSlot* open_slot(Vm& vm, int32_t handle, size_t* slot_out = nullptr) {
  // Reads the pointer directly, so asking about a handle does not create a table.
  SocketTable* t = midp_state(vm).sockets.get();
  if (!t) return nullptr;
  auto s = slot_of_handle(*t, handle);
  if (!s) return nullptr;
  SocketSlot& slot = t->slots[*s];
  if (slot.kind != SocketSlot::OpenTcp && slot.kind != SocketSlot::OpenTls) return nullptr;
  if (slot_out) *slot_out = *s;
  return &slot;
}

// Needs an entry for this thread in closing, which n_Net_close checks first. The thread keeps
// sleeping until the stream is drained or give_up has passed; then the stream is closed, and
// erasing the entry destroys it.
NativeOutcome continue_close(Vm& vm, CallingThread& caller, SocketTable& t) {
  auto it = t.closing.find(caller.thread);
  if (!tls_close_drain(*it->second.stream) && Clock::now() < it->second.give_up) {
    return sleep_and_repeat(vm, caller, 4ms);
  }
  (void)tls_close(*it->second.stream);
  t.closing.erase(it);
  return NativeOutcome::make_return();
}

}  // namespace

// Creates the table on first use. Code that only looks something up reads the pointer itself and
// treats null as no sockets.
SocketTable& socket_table(Vm& vm) {
  if (!midp_state(vm).sockets) midp_state(vm).sockets.reset(new SocketTable);
  return *midp_state(vm).sockets;
}

// Takes the lowest free slot, or adds one at the end while there are fewer than kMaxSockets. When
// neither is possible it gives none, and the slot passed in is destroyed with whatever it holds.
std::optional<size_t> insert_socket(Vm& vm, SocketSlot slot, std::optional<uint32_t> owner) {
  SocketTable& t = socket_table(vm);
  // Generations and owners are indexed by slot number, so both are first made at least as long as
  // the slots.
  t.generations.resize(std::max(t.generations.size(), t.slots.size()), 0);
  auto& owners = midp_state(vm).socket_owners;
  owners.resize(std::max(owners.size(), t.slots.size()));
  std::optional<size_t> at;
  for (size_t k = 0; k < t.slots.size(); ++k) {
    if (t.slots[k].kind == SocketSlot::Free) {
      at = k;
      break;
    }
  }
  if (at) {
    t.slots[*at] = std::move(slot);
    // Makes handles of the former socket fail: slot 3 going from generation 0 to 1 changes its
    // handle from 4 to 4100.
    t.generations[*at] = (t.generations[*at] + 1) & kGenerationMask;
    // Needed although free_slot cleared these too, because n_Net_setTimeout accepts an old handle
    // while the slot is free and may have added an entry since.
    forget_slot_entries(t, *at);
  } else {
    if (t.slots.size() >= kMaxSockets) return std::nullopt;
    at = t.slots.size();
    t.slots.push_back(std::move(slot));
    if (t.generations.size() < t.slots.size()) t.generations.push_back(0);
    if (owners.size() < t.slots.size()) owners.emplace_back();
  }
  // A thread that works for no game class gets class 0, a platform class no slot holds.
  owners[*at] = SocketOwner{true, owner.value_or(0)};
  return at;
}

// The slot takes the low 12 bits, so it must stay below 4096. Adding 1 keeps 0 from being a valid
// handle.
int32_t socket_handle(const SocketTable& t, size_t slot) {
  return int32_t(((t.generations[slot] << 12) | uint32_t(slot)) + 1);
}

// Undoes socket_handle: 4100 becomes 4099, which is slot 3 and generation 1. A match does not mean
// the socket is open, so callers that need one go through open_slot.
std::optional<size_t> slot_of_handle(const SocketTable& t, int32_t handle) {
  if (handle <= 0) return std::nullopt;
  uint32_t h = uint32_t(handle) - 1;
  size_t slot = h & 0xFFF;
  if (slot >= t.slots.size() || slot >= t.generations.size()) return std::nullopt;
  if ((h >> 12) != t.generations[slot]) return std::nullopt;
  return slot;
}

// Says goodbye to the peer where a connection is open, ignoring errors, and then frees the slot. A
// slot still connecting just loses its race; the thread waiting for it finds the kind changed and
// gets "connect failed".
void close_socket(Vm& vm, size_t slot) {
  SocketTable* t = midp_state(vm).sockets.get();
  if (!t || slot >= t->slots.size()) {
    mark_owner_free(vm, slot);
    return;
  }
  SocketSlot& s = t->slots[slot];
  if (s.kind == SocketSlot::OpenTcp) (void)s.tcp.shutdown_both();
  if (s.kind == SocketSlot::OpenTls) (void)tls_close(*s.tls);
  free_slot(vm, slot);
}

size_t close_sockets_of(Vm& vm, const std::set<uint32_t>& owner_classes) {
  size_t closed = 0;
  for (size_t k = 0; k < midp_state(vm).socket_owners.size(); ++k) {
    const SocketOwner& o = midp_state(vm).socket_owners[k];
    // The in_use test matters because a freed entry still holds some class number, which could be
    // among the given classes.
    if (!o.in_use || !owner_classes.count(o.owner_class)) continue;
    close_socket(vm, k);
    ++closed;
  }
  return closed;
}

void midp_thread_ended(Vm& vm, size_t thread) {
  SocketTable* t = midp_state(vm).sockets.get();
  if (!t) return;
  // A thread that dies while its connect is under way leaves no slot behind.
  if (auto it = t->pending_connects.find(thread); it != t->pending_connects.end()) {
    // Copied because the erase below invalidates the iterator.
    PendingConnect p = it->second;
    t->pending_connects.erase(it);
    // Without the generation test, a slot closed earlier and taken again by another thread's
    // connect would be closed here.
    if (p.slot < t->slots.size() && t->generations[p.slot] == p.generation) {
      SocketSlot::Kind k = t->slots[p.slot].kind;
      if (k == SocketSlot::ConnectingTcp || k == SocketSlot::ConnectingTls) close_socket(vm, p.slot);
    }
  }
  // A close still draining is cut short: its stream is destroyed without waiting for the peer.
  t->closing.erase(thread);
}

// vqx/vm/Net.connect(Ljava/lang/String;I)I and connect(Ljava/lang/String;II)I
NativeOutcome n_Net_connect(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  return connect_native(vm, caller, args, false);
}

// vqx/vm/Net.connectTls(Ljava/lang/String;I)I and connectTls(Ljava/lang/String;II)I
NativeOutcome n_Net_connectTls(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  return connect_native(vm, caller, args, true);
}

// Gives 0 instead of throwing when there is no table, the handle is stale or nothing was recorded.
NativeOutcome n_Net_raced(Vm& vm, CallingThread&, std::span<const Value> args) {
  int32_t handle = arg_int(args, 0);
  SocketTable* t = midp_state(vm).sockets.get();
  if (!t) return NativeOutcome::make_int(0);
  auto s = slot_of_handle(*t, handle);
  if (!s) return NativeOutcome::make_int(0);
  auto it = t->raced.find(*s);
  return NativeOutcome::make_int(it == t->raced.end() ? 0 : int32_t(it->second));
}

// Gives a byte[][] with one array per certificate of the TLS peer chain; a plain TCP socket gives
// an empty array.
NativeOutcome n_Net_peerCertificates(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  SocketSlot* slot = open_slot(vm, arg_int(args, 0));
  if (!slot) return socket_closed(vm, caller);
  auto outer_class = load_class(vm, "[[B");
  if (!outer_class) return throw_outcome(vm, caller, "java/lang/NoClassDefFoundError", "[[B");
  static const std::vector<Bytes> none;
  const std::vector<Bytes>& chain = slot->kind == SocketSlot::OpenTls ? slot->tls->peer_chain : none;
  // Room for the outer array and all inner ones is asked for at once, because the new arrays are
  // not yet reachable from any root and a collection between them could free them. Two
  // certificates of 1000 and 1500 bytes ask for 32 + 1016 + 1516 = 2564.
  uint64_t bytes = 16 + 8 * chain.size();
  for (const Bytes& der : chain) bytes += der.size() + 16;
  if (!ensure_heap_room(vm, bytes, &caller.frames)) return throw_outcome(vm, caller, "java/lang/OutOfMemoryError");
  // The collection above may have run; the slot is looked up again. alloc_array never collects.
  slot = open_slot(vm, arg_int(args, 0));
  const std::vector<Bytes>& again = slot && slot->kind == SocketSlot::OpenTls ? slot->tls->peer_chain : none;
  ObjId outer = alloc_array(vm, *outer_class, again.size());
  for (size_t k = 0; k < again.size(); ++k) {
    ObjId inner = alloc_array(vm, vm.byte_array_class, again[k].size());
    if (!again[k].empty()) std::memcpy(heap_entry(vm.heap, inner).data.elements<uint8_t>(), again[k].data(), again[k].size());
    heap_entry(vm.heap, outer).data.elements<ObjId>()[k] = inner;
  }
  return NativeOutcome::make_ref(outer);
}

NativeOutcome n_Net_setTimeout(Vm& vm, CallingThread&, std::span<const Value> args) {
  int32_t handle = arg_int(args, 0);
  int32_t ms = arg_int(args, 1);
  SocketTable& t = socket_table(vm);
  // A negative value becomes 0, which means no timeout. Replacing the whole entry also restarts a
  // wait already being measured.
  if (auto s = slot_of_handle(t, handle)) t.read_timeouts[*s] = ReadTimeout{std::nullopt, uint32_t(std::max(ms, 0))};
  return NativeOutcome::make_return();
}

NativeOutcome n_Net_read(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  int32_t handle = arg_int(args, 0);
  ObjId buffer = arg_ref(args, 1);
  int32_t off = arg_int(args, 2);
  int32_t len = arg_int(args, 3);
  if (buffer == 0) return throw_null_pointer(vm, caller);
  size_t s = 0;
  SocketSlot* slot = open_slot(vm, handle, &s);
  if (!slot) return socket_closed(vm, caller);
  SocketTable& t = socket_table(vm);

  // Only as many bytes are taken from the socket as the array has room for from the offset
  // on, so every byte read is stored and counted; the rest waits for the next read.
  HeapEntry& array = heap_entry(vm.heap, buffer);
  // A negative offset counts as 0. With an array of 100 bytes, offset 90 and length 50, room is 10
  // and so is want.
  size_t at = size_t(std::max(off, 0));
  size_t room = array.data.kind() == DataKind::Byte && at < array.data.length() ? array.data.length() - at : 0;
  size_t want = std::min({size_t(std::max(len, 0)), kReadChunk, room});
  // Must return before the socket is read: a read into an empty span gives 0 bytes, which below
  // would be taken for the end of the stream.
  if (want == 0) return NativeOutcome::make_int(0);
  std::span<uint8_t> into(array.data.elements<uint8_t>() + at, want);

  Result<size_t, IoError> got = slot->kind == SocketSlot::OpenTcp ? slot->tcp.read(into) : tls_read(*slot->tls, into);
  if (got.ok()) {
    size_t n = *got;
    // The span is not empty, so 0 bytes means the peer has ended its side; Java expects -1 for
    // that.
    if (n == 0) return NativeOutcome::make_int(-1);
    if (EngineSwitches::trace_net()) trace_http_line("←", into.first(n));
    // The timeout covers one stretch of silence, not the whole response, so arriving data ends the
    // measured wait.
    if (auto it = t.read_timeouts.find(s); it != t.read_timeouts.end()) it->second.wait_start.reset();
    t.last_data[s] = Clock::now();
    return NativeOutcome::make_int(int32_t(n));
  }
  const IoError& e = got.error();
  if (e.kind == IoKind::Interrupted) return NativeOutcome::make_retry();
  if (e.kind != IoKind::WouldBlock) return throw_outcome(vm, caller, "java/io/IOException", e.text);
  Instant now = Clock::now();
  if (auto it = t.read_timeouts.find(s); it != t.read_timeouts.end() && it->second.ms != 0) {
    ReadTimeout& rt = it->second;
    // Set on the first run that finds no data and kept over the repeats, so a timeout of 3000
    // counts from that moment and not from the latest wake-up.
    if (!rt.wait_start) rt.wait_start = now;
    if (now - *rt.wait_start >= std::chrono::milliseconds(rt.ms)) {
      // Lets the game catch the exception and read again with the full timeout.
      rt.wait_start.reset();
      return throw_outcome(vm, caller, "java/net/SocketTimeoutException", "Read timed out");
    }
  }
  auto last = t.last_data.find(s);
  bool recent = last != t.last_data.end() && now - last->second < kRecentData;
  return sleep_and_repeat(vm, caller, recent ? Duration(1ms) : Duration(4ms));
}

NativeOutcome n_Net_write(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  int32_t handle = arg_int(args, 0);
  ObjId buffer = arg_ref(args, 1);
  int32_t off = arg_int(args, 2);
  int32_t len = arg_int(args, 3);
  if (buffer == 0) return throw_null_pointer(vm, caller);
  const HeapEntry& array = heap_entry(vm.heap, buffer);
  // 64-bit sums keep a large offset plus a large length from wrapping past the range check. Unlike
  // a read, a write that does not fit the array throws instead of being shortened.
  uint64_t at = uint64_t(std::max(off, 0));
  uint64_t count = uint64_t(std::max(len, 0));
  if (array.data.kind() != DataKind::Byte || at + count > array.data.length()) {
    return throw_outcome(vm, caller, "java/lang/IndexOutOfBoundsException");
  }
  SocketSlot* slot = open_slot(vm, handle);
  if (!slot) return socket_closed(vm, caller);
  // Nothing to send: answered at once rather than waiting for room that is not needed.
  if (count == 0) return NativeOutcome::make_int(0);
  std::span<const uint8_t> from(array.data.elements<uint8_t>() + at, size_t(count));
  if (EngineSwitches::trace_net()) trace_http_line("→", from);
  Result<size_t, IoError> put = slot->kind == SocketSlot::OpenTcp ? slot->tcp.write(from) : tls_write_all(*slot->tls, from);
  // The count may be smaller than the length asked for; the Java caller has to send the rest.
  if (put.ok() && *put > 0) return NativeOutcome::make_int(int32_t(*put));
  if (!put.ok() && put.error().kind == IoKind::Interrupted) return NativeOutcome::make_retry();
  if (!put.ok() && put.error().kind != IoKind::WouldBlock) {
    return throw_outcome(vm, caller, "java/io/IOException", put.error().text);
  }
  // Reached on WouldBlock or when 0 bytes were taken. The read timeout does not apply, so this can
  // repeat for as long as the peer accepts nothing.
  return sleep_and_repeat(vm, caller, 4ms);
}

NativeOutcome n_Net_available(Vm& vm, CallingThread&, std::span<const Value> args) {
  SocketSlot* slot = open_slot(vm, arg_int(args, 0));
  if (!slot) return NativeOutcome::make_int(0);
  if (slot->kind == SocketSlot::OpenTls) return NativeOutcome::make_int(int32_t(tls_available(*slot->tls)));
  uint8_t buf[kPeekChunk];
  // Peeking leaves the data in the socket for the next read. With 8000 bytes waiting the answer is
  // at most 4096; an error or an ended stream gives 0.
  auto n = slot->tcp.peek(buf);
  return NativeOutcome::make_int(n.ok() ? int32_t(*n) : 0);
}

NativeOutcome n_Net_close(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  int32_t handle = arg_int(args, 0);
  SocketTable* t = midp_state(vm).sockets.get();
  if (!t) return NativeOutcome::make_return();
  // Comes before the handle is resolved, because the first run already freed the slot and another
  // thread may have taken it since.
  if (t->closing.count(caller.thread)) return continue_close(vm, caller, *t);
  auto s = slot_of_handle(*t, handle);
  if (!s) return NativeOutcome::make_return();
  SocketSlot& slot = t->slots[*s];
  // A TLS stream still holding records the game was told were written keeps its socket
  // until the peer took them (or the drain limit passed); the handle is closed at once.
  if (slot.kind == SocketSlot::OpenTls && !tls_close_drain(*slot.tls)) {
    // The stream is moved out before free_slot, which would otherwise destroy it with its unsent
    // records. The deadline is fixed once here and not extended by repeats.
    ClosingStream c{std::move(slot.tls), Clock::now() + std::chrono::duration_cast<Clock::duration>(t->close_drain_limit)};
    free_slot(vm, *s);
    t->closing.emplace(caller.thread, std::move(c));
    return sleep_and_repeat(vm, caller, 4ms);
  }
  close_socket(vm, *s);
  return NativeOutcome::make_return();
}

}  // namespace kv
