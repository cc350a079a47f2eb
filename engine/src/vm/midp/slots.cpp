/*
 * Works out from the jar's manifest attributes which classes are game slots, records the slots as
 * they start, and shuts one down by finding the threads and sockets that belong to it. The
 * registry lives in the MIDP state: mark_slot_started fills it, stop_slot empties it, and the
 * names are parsed afresh from app_properties when needed. On a stop, slot_member_test turns the
 * slot's name into a rule over class names, and unload_slot_classes applies that rule to the class
 * thread_owner_class gives for each thread and to the owner recorded for each socket.
 * find_destroyed_slot starts the same path from a notifyDestroyed frame.
 */
#include "vm/text.h"
#include "vm/midp/slots.h"

#include <algorithm>
#include <cctype>

#include "vm/fatal.h"
#include "vm/heap.h"
#include "vm/midp/state.h"
#include "vm/sched.h"
#include "vm/vm.h"

namespace kv {

namespace {

// The casts to unsigned char matter: std::isspace is undefined for a negative char, which a
// non-ASCII UTF-8 byte can be.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool ascii_iprefix(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

// The number of a MIDlet entry's key, "MIDlet-" and an unsigned 32-bit decimal (an optional
// '+', white space around it ignored). Attribute names are case-insensitive, as the jar reader
// takes them.
std::optional<uint32_t> midlet_number(std::string_view key) {
  constexpr std::string_view kPrefix = "MIDlet-";
  if (!ascii_iprefix(key, kPrefix)) return std::nullopt;
  // "MIDlet-Name" passes the prefix test too, but its 'N' is refused as a digit below, so such
  // attributes never count as entries.
  std::string_view digits = trim(key.substr(kPrefix.size()));
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + uint64_t(c - '0');
    // Checked after each digit, so n is at most 4294967295 before the next multiplication and the
    // 64-bit value cannot wrap, however long the key is.
    if (n > UINT32_MAX) return std::nullopt;
  }
  return uint32_t(n);
}

// The class of a MIDlet entry's value: after the second comma up to the next one, trimmed,
// in internal form; nothing without two commas or for an empty class.
std::optional<std::string> midlet_class(std::string_view value) {
  size_t first = value.find(',');
  if (first == std::string_view::npos) return std::nullopt;
  size_t second = value.find(',', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  std::string_view rest = value.substr(second + 1);
  // With no third comma, find gives npos and substr takes the rest: "Game, /i.png, com.a.Main"
  // yields "com/a/Main".
  std::string cls(trim(rest.substr(0, rest.find(','))));
  if (cls.empty()) return std::nullopt;
  std::replace(cls.begin(), cls.end(), '.', '/');
  return cls;
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// n without its ending f, when n is longer than f, ends with f and has '/' just before it.
std::optional<std::string_view> package_before(std::string_view n, std::string_view f) {
  // For n "g2/Game" and f "Game" the result is "g2/", slash included; "MyGame" fails because 'y'
  // precedes the match.
  if (n.size() <= f.size() || n.substr(n.size() - f.size()) != f || n[n.size() - f.size() - 1] != '/') {
    return std::nullopt;
  }
  return n.substr(0, n.size() - f.size());
}

// Frames run from oldest to newest. `decided` separates two empty answers: true with no class
// means the thread belongs to nobody, while false means the frames tell nothing and the caller
// must look at the Thread object.
std::optional<uint32_t> owner_of_frames(const Vm& vm, std::span<const Frame> frames, bool& decided) {
  decided = false;
  if (frames.empty()) return std::nullopt;
  const std::string& bottom = *vm.classes[frames.front().method->cls].name;
  if (!is_platform_name(bottom)) {
    decided = true;
    return frames.front().method->cls;
  }
  if (bottom != "java/lang/Thread") {
    decided = true;  // some other platform code runs this thread: nobody's
    return std::nullopt;
  }
  // The oldest game class above Thread wins, so a thread keeps its owner even while it is calling
  // into another game's classes.
  for (const Frame& f : frames.subspan(1)) {
    if (!is_platform_name(*vm.classes[f.method->cls].name)) {
      decided = true;
      return f.method->cls;
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> slot_names(const Vm& vm) {
  std::vector<std::pair<uint32_t, std::string>> entries;
  for (const auto& [key, value] : midp_state(vm).app_properties) {
    auto n = midlet_number(key);
    if (!n) continue;
    if (auto cls = midlet_class(value)) entries.emplace_back(*n, std::move(*cls));
  }
  // Sorting is numeric, so entry 10 follows entry 2. Being stable, it leaves keys with the same
  // number, such as "MIDlet-1" and "MIDlet-01", in manifest order.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (auto& e : entries) names.push_back(std::move(e.second));
  return names;
}

// Entries without a usable class do not count towards the two, since slot_names has already
// dropped them.
bool is_slot_class(const Vm& vm, uint32_t cls) {
  std::vector<std::string> names = slot_names(vm);
  if (names.size() < 2) return false;
  const std::string& name = *class_at(vm, cls).name;
  return std::find(names.begin(), names.end(), name) != names.end();
}

void mark_slot_started(Vm& vm, uint32_t cls, ObjId object) {
  MidpState& m = midp_state(vm);
  // slot_classes remembers a positive answer, so further instances of the same class skip parsing
  // the manifest. A class that is not a slot leaves the registry untouched.
  if (!m.slot_classes.count(cls)) {
    if (!is_slot_class(vm, cls)) return;
    m.slot_classes.insert(cls);
  }
  m.running_slots.insert(cls);
  m.slot_map[cls] = object;
}

size_t running_games_count(const Vm& vm) { return midp_state(vm).running_slots.size(); }

// Tries the frames first, then the Thread object: a game's own Thread subclass is the owner
// itself, otherwise the class of the Runnable held in the target field is. A terminated thread, or
// one whose target is null or a platform class, has no owner.
std::optional<uint32_t> thread_owner_class(const Vm& vm, size_t thread, std::span<const Frame> frames) {
  if (thread >= vm.threads.size()) fatal("thread index out of range: " + std::to_string(thread));
  const JavaThread& t = vm.threads[thread];
  if (t.state.tag == ThreadState::Terminated) return std::nullopt;
  bool decided = false;
  std::optional<uint32_t> owner = owner_of_frames(vm, frames, decided);
  if (decided) return owner;
  if (t.thread_object == 0) return std::nullopt;
  const HeapEntry& object = heap_entry(vm.heap, t.thread_object);
  if (!is_platform_name(*vm.classes[object.cls].name)) return object.cls;
  if (object.data.kind() != DataKind::Instance || vm.thread_target_slot >= object.data.length()) return std::nullopt;
  const Value& target = object.data.fields()[vm.thread_target_slot];
  if (target.tag != ValueTag::Ref || target.ref == 0) return std::nullopt;
  const uint32_t target_class = heap_entry(vm.heap, target.ref).cls;
  if (is_platform_name(*vm.classes[target_class].name)) return std::nullopt;
  return target_class;
}

std::optional<uint32_t> thread_owner_class(const Vm& vm, size_t thread) {
  if (thread >= vm.threads.size()) fatal("thread index out of range: " + std::to_string(thread));
  return thread_owner_class(vm, thread, vm.threads[thread].frames);
}

std::vector<std::pair<std::string, bool>> package_prefixes(const std::vector<std::string>& names) {
  std::vector<std::pair<std::string, bool>> out;
  out.reserve(names.size());
  for (const std::string& n : names) {
    size_t slash = n.rfind('/');
    if (slash == std::string::npos) out.emplace_back(n, false);
    else out.emplace_back(n.substr(0, slash + 1), true);
  }
  return out;
}

// A non-empty prefix settles the answer alone; the two exclusion lists are read only when it is
// empty.
bool SlotMemberTest::belongs(std::string_view name) const {
  if (!prefix.empty()) return starts_with(name, prefix);
  for (const std::string& a : others) {
    if (starts_with(name, a)) return false;
  }
  for (const auto& [t, is_package] : kept) {
    if (is_package) {
      if (starts_with(name, t)) return false;
    } else if (name == t || (starts_with(name, t) && name.size() > t.size() && name[t.size()] == '$')) {
      return false;
    }
  }
  return true;
}

std::optional<SlotMemberTest> slot_member_test(const Vm& vm, std::string_view s, const std::vector<std::string>& names,
                                               uint32_t c) {
  if (names.size() < 2 || std::find(names.begin(), names.end(), s) == names.end()) return std::nullopt;
  const std::string& f = names.front();
  SlotMemberTest test;
  // A slot other than the first is recognised by carrying the first MIDlet's full name under an
  // extra folder: with "a/Main" first, "g2/a/Main" gets the prefix "g2/". Any other shape gives no
  // test.
  if (s != f) {
    auto p = package_before(s, f);
    if (!p) return std::nullopt;
    test.prefix = std::string(*p);
    return test;
  }
  for (const std::string& n : names) {
    if (n == s) continue;
    if (auto p = package_before(n, f)) test.others.emplace_back(*p);
  }
  std::vector<std::string> kept;
  for (const auto& [key, value] : midp_state(vm).app_properties) {
    auto n = midlet_number(key);
    // An empty optional also compares unequal to 1, so keys that are not MIDlet entries are
    // skipped here as well.
    if (n != 1u) continue;
    if (auto cls = midlet_class(value)) kept.push_back(std::move(*cls));
    break;
  }
  const ClassInfo& slot = class_at(vm, c);
  if (slot.super && !is_platform_name(*vm.classes[*slot.super].name)) kept.push_back(*vm.classes[*slot.super].name);
  // A kept class that has a package protects that whole package, because package_prefixes reduces
  // "a/b/C" to "a/b/".
  test.kept = package_prefixes(kept);
  return test;
}

void unload_slot_classes(Vm& vm, size_t current, std::string_view slot_name, const SlotMemberTest& test,
                         std::string_view verb) {
  // Membership is settled once per class index before anything is ended; is_member then refuses a
  // missing owner or an index beyond the table.
  std::vector<bool> member(vm.classes.size(), false);
  for (const ClassInfo& c : vm.classes) {
    if (c.is_array() || !c.class_file || !test.belongs(*c.name)) continue;
    // A class the embedded library also holds never belongs to a game.
    if (is_boot_class(vm.class_path, *c.name)) continue;
    member[c.index] = true;
  }
  auto is_member = [&](std::optional<uint32_t> cls) { return cls && *cls < member.size() && member[*cls]; };

  size_t threads = 0;
  for (size_t t = 0; t < vm.threads.size(); ++t) {
    // The current thread is executing this call, and its frames are not in its record, so it is
    // left running.
    if (t == current || vm.threads[t].state.tag == ThreadState::Terminated) continue;
    if (is_member(thread_owner_class(vm, t))) {
      end_thread(vm, t);
      ++threads;
    }
  }
  size_t sockets = 0;
  for (size_t s = 0; s < midp_state(vm).socket_owners.size(); ++s) {
    SocketOwner& o = midp_state(vm).socket_owners[s];
    if (!o.in_use || !is_member(o.owner_class)) continue;
    close_socket(vm, s);
    o.in_use = false;
    ++sockets;
  }
  vm.log += "[Bản ghép] " + std::string(verb) + " slot " + dotted(slot_name) + ": tắt " + std::to_string(threads) +
            " luồng, đóng " + std::to_string(sockets) + " kết nối\n";
}

void stop_slot(Vm& vm, size_t current, ObjId midlet) {
  const uint32_t c = heap_entry(vm.heap, midlet).cls;
  MidpState& m = midp_state(vm);
  if (!m.running_slots.count(c)) return;
  // The registry entries go first, so a second stop of the same slot returns above without another
  // log line. When no member test can be made, clearing them is all that happens.
  m.running_slots.erase(c);
  m.slot_classes.erase(c);
  m.slot_map.erase(c);
  const std::string name = *class_at(vm, c).name;
  if (auto test = slot_member_test(vm, name, slot_names(vm), c)) unload_slot_classes(vm, current, name, *test, "Dừng");
}

std::optional<uint32_t> find_destroyed_slot(Vm& vm, size_t current, std::span<const Frame> frames) {
  if (midp_state(vm).running_slots.empty()) return std::nullopt;
  // Searches from the newest frame back. Local 0 of an instance method is its receiver; a null one
  // is passed over, while a value that is not a reference is fatal.
  for (auto f = frames.rbegin(); f != frames.rend(); ++f) {
    if (*f->method->name != "notifyDestroyed" || *f->method->descriptor != "()V" || f->locals.empty()) continue;
    const Value& self = f->locals[0];
    if (self.tag != ValueTag::Ref) fatal("expected reference, got " + value_text(self));
    if (self.ref == 0) continue;
    stop_slot(vm, current, self.ref);
    return heap_entry(vm.heap, self.ref).cls;
  }
  return std::nullopt;
}

}  // namespace kv
