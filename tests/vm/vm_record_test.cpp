// Building the machine record: bootstrap classes and well-known slots, failures of a broken
// class library, properties, the native map and its argument readers, the log, the switches.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "classfile.h"
#include "machine_support.h"
#include "vm/javase/core_natives.h"
#include "vm/javase/se_natives.h"
#include "vm/midp/state.h"
#include "vm/midp/midp_platform.h"
#include "vm/native.h"
#include "vm/switches.h"
#include "vm/vm.h"

namespace kv {
namespace {

using test::classlib_machine;
using test::fatal_text;

TEST(CreateVm, KeepsTheWellKnownClassesAndResolvesEveryFieldSlot) {
  auto vm = classlib_machine();
  ASSERT_TRUE(vm);

  struct Kept {
    // A pointer to member lets one loop read a different field of the machine for each row. The
    // field holds an index into vm->classes.
    uint32_t Vm::*field;
    const char* name;
  };
  constexpr std::array<Kept, 8> kept = {{
      {&Vm::string_class, "java/lang/String"},
      {&Vm::class_class, "java/lang/Class"},
      {&Vm::thread_class, "java/lang/Thread"},
      {&Vm::char_array_class, "[C"},
      {&Vm::byte_array_class, "[B"},
      {&Vm::string_array_class, "[Ljava/lang/String;"},
      {&Vm::integer_class, "java/lang/Integer"},
      {&Vm::throwable_class, "java/lang/Throwable"},
  }};
  for (const Kept& k : kept) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(*vm->classes.at((*vm).*k.field).name, k.name);
  }
  // Presence by name is all that is checked here. The slot checks below rely on it, because
  // loaded.at throws for a class that was not loaded.
  for (const char* name : {"java/lang/Object", "java/util/Vector", "java/util/Hashtable",
                           "java/util/Hashtable$Entry", "java/util/HashtableEnumeration"}) {
    EXPECT_TRUE(vm->loaded.count(name)) << name;
  }

  struct Slot {
    size_t Vm::*field;
    const char *cls, *name, *descriptor;
  };
  constexpr std::array<Slot, 20> slots = {{
      {&Vm::string_value_slot, "java/lang/String", "value", "[C"},
      {&Vm::class_vm_class_slot, "java/lang/Class", "vmClass", "I"},
      {&Vm::thread_vm_thread_slot, "java/lang/Thread", "vmThread", "I"},
      {&Vm::thread_name_slot, "java/lang/Thread", "name", "Ljava/lang/String;"},
      {&Vm::thread_priority_slot, "java/lang/Thread", "priority", "I"},
      {&Vm::thread_daemon_slot, "java/lang/Thread", "daemon", "Z"},
      {&Vm::thread_started_slot, "java/lang/Thread", "started", "Z"},
      {&Vm::thread_target_slot, "java/lang/Thread", "target", "Ljava/lang/Runnable;"},
      {&Vm::throwable_message_slot, "java/lang/Throwable", "detailMessage", "Ljava/lang/String;"},
      {&Vm::throwable_backtrace_slot, "java/lang/Throwable", "backtrace", "Ljava/lang/Object;"},
      {&Vm::integer_value_slot, "java/lang/Integer", "value", "I"},
      {&Vm::vector_data_slot, "java/util/Vector", "elementData", "[Ljava/lang/Object;"},
      {&Vm::vector_count_slot, "java/util/Vector", "elementCount", "I"},
      {&Vm::hashtable_table_slot, "java/util/Hashtable", "table", "[Ljava/util/Hashtable$Entry;"},
      {&Vm::entry_hash_slot, "java/util/Hashtable$Entry", "hash", "I"},
      {&Vm::entry_key_slot, "java/util/Hashtable$Entry", "key", "Ljava/lang/Object;"},
      {&Vm::entry_next_slot, "java/util/Hashtable$Entry", "next", "Ljava/util/Hashtable$Entry;"},
      {&Vm::enumeration_table_slot, "java/util/HashtableEnumeration", "table", "[Ljava/util/Hashtable$Entry;"},
      {&Vm::enumeration_index_slot, "java/util/HashtableEnumeration", "index", "I"},
      {&Vm::enumeration_entry_slot, "java/util/HashtableEnumeration", "entry", "Ljava/util/Hashtable$Entry;"},
  }};
  for (const Slot& s : slots) {
    SCOPED_TRACE(std::string(s.cls) + "." + s.name);
    uint32_t cls = vm->loaded.at(s.cls);
    // The expected slot is looked up by name and descriptor instead of being written as a number,
    // so reordering fields in the class library does not break the test. The hit carries its own
    // class index, and that index, not cls, must be used to reach the field.
    auto hit = find_field(*vm, cls, member_id(*vm, s.name, s.descriptor));
    ASSERT_TRUE(hit);
    const FieldInfo& field = vm->classes[hit->first].fields[hit->second];
    // The kept slots belong to instance fields, so a static match stops the test before two
    // unrelated slot numbers are compared.
    ASSERT_FALSE(field.is_static());
    EXPECT_EQ((*vm).*s.field, field.slot);
  }
}

TEST(CreateVm, StartsWithEmptyTablesAndTheInitialThresholds) {
  auto vm = classlib_machine();
  ASSERT_TRUE(vm);
  EXPECT_TRUE(vm->threads.empty());
  EXPECT_TRUE(vm->interned.empty());
  EXPECT_TRUE(vm->log.empty());
  EXPECT_FALSE(vm->exit_request);
  EXPECT_FALSE(vm->main_failure);
  // Collection starts out governed by two thresholds, 50,000 objects and 16 MiB (16 * 1024 * 1024
  // bytes), while the heap limit is 512 MiB. The byte threshold is thus one thirty-second of the
  // limit.
  EXPECT_EQ(vm->gc_object_threshold, 50'000u);
  EXPECT_EQ(vm->gc_byte_threshold, 16'777'216u);
  EXPECT_EQ(vm->heap_byte_limit, 536'870'912u);
  // A new machine already has a last collection time, and it may equal the start time, hence
  // less-or-equal.
  EXPECT_LE(vm->started_at, vm->last_gc);
}

TEST(CreateVm, AMissingBootstrapClassFailsWithItsLoadError) {
  struct Case {
    const char* left_out;
    const char* want;
  };
  constexpr Case cases[] = {
      // Loaded directly, before the bootstrap loader takes over.
      {"java/lang/Thread.class", "load error: NotFound(\"java/lang/Thread\")"},
      // Loaded last, through load_bootstrap_class.
      {"java/util/HashtableEnumeration.class", "load error: NotFound(\"java/util/HashtableEnumeration\")"},
      {"java/lang/Integer.class", "load error: NotFound(\"java/lang/Integer\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left_out);
    // The class path is the ordinary class library minus one file. The file is named with its
    // .class suffix, but the error names the class without it.
    auto r = create_vm(ClassPath{{test::classlib_without({c.left_out})}, {}}, midp_platform());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, VmError::Load);
    // The detail holds only the bare load error; vm_error_text adds the "load error: " prefix seen
    // in the full text.
    EXPECT_TRUE(r.error().detail.starts_with("NotFound("));
    EXPECT_EQ(vm_error_text(r.error()), c.want);
  }
}

TEST(CreateVm, AMalformedBootstrapClassFailsWithAFormatError) {
  std::map<std::string, std::vector<uint8_t>> files;
  // Copies the whole class library into memory so that one file can be swapped while the others
  // stay intact. The machine then gets as far as the broken class instead of failing on a missing
  // one.
  for (const ClassPathEntry& entry : open_classlib()) {
    for (const std::string& name : entry.names()) files[name] = *entry.read(name);
  }
  files["java/util/Vector.class"] = {0xCA, 0xFE, 0xBA, 0xBE};  // magic, then nothing
  auto r = create_vm(ClassPath{{ClassPathEntry::in_memory(std::move(files))}, {}}, midp_platform());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, VmError::Load);
  // Only the start is compared: the kind of error and the class it names. What follows is the
  // parser's own reason, which is left open here and printed if the check fails.
  EXPECT_TRUE(r.error().detail.starts_with("Format(\"java/util/Vector: ")) << r.error().detail;
}

TEST(VmErrorText, EachVariantHasItsDisplayText) {
  struct Case {
    VmError error;
    const char* want;
  };
  const Case cases[] = {
      {{VmError::Load, "NotFound(\"a/B\")"}, "load error: NotFound(\"a/B\")"},
      {{VmError::MissingMain, "com.x.Game"}, "no main method: com.x.Game"},
      {{VmError::Uncaught, "java.lang.Error: x"}, "uncaught exception: java.lang.Error: x"},
      {{VmError::Timeout, ""}, "timeout"},
  };
  for (const Case& c : cases) EXPECT_EQ(vm_error_text(c.error), c.want);
}

TEST(SystemProperties, DefaultsAreSetAndSetReplacesOrAdds) {
  auto vm = classlib_machine();
  ASSERT_TRUE(vm);
  const std::pair<const char*, const char*> defaults[] = {
      {"microedition.configuration", "CLDC-1.1"}, {"microedition.profiles", "MIDP-2.0"},
      {"microedition.encoding", "UTF-8"},         {"microedition.locale", "vi-VN"},
      {"microedition.platform", "Kavrilo"},       {"file.encoding", "UTF-8"},
      {"line.separator", "\n"},
  };
  // Comparing the size as well as the values catches a default that was added without being listed
  // here.
  EXPECT_EQ(vm->properties.size(), std::size(defaults));
  for (auto [key, value] : defaults) EXPECT_EQ(vm->properties.at(key), value) << key;

  // The first call overwrites a default and the second adds a key that was not there; both go
  // through the same function.
  set_system_property(*vm, "microedition.platform", "Nokia6300");
  set_system_property(*vm, "vqx.device.id", "abc");
  EXPECT_EQ(vm->properties.at("microedition.platform"), "Nokia6300");
  EXPECT_EQ(vm->properties.at("vqx.device.id"), "abc");
}

TEST(TakeLogText, TakesTheWholeLogAndReplacesInvalidUtf8) {
  struct Case {
    const char* name;
    std::string log;
    std::string want;
  };
  // Literals such as "a\xFF" "b" are split because a hex escape swallows every hex digit after it,
  // and b is one. The number of replacements matters: in F4 90 80 80 the byte 90 may not follow
  // F4, so F4 is replaced alone and the three bytes after it one by one, giving four.
  const Case cases[] = {
      {"empty", "", ""},
      {"valid text passes", "chào\n😀", "chào\n😀"},
      {"stray byte", "a\xFF" "b", "a\uFFFDb"},
      {"lone continuation", "\x80", "\uFFFD"},
      // A truncated sequence is one replacement, then decoding resumes at the next byte.
      {"truncated three-byte", "\xE1\xBB" "x", "\uFFFDx"},
      // An encoded surrogate is no valid prefix: each byte is replaced.
      {"encoded surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
      {"overlong", "\xC0\xAF", "\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  Vm vm;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vm.log = c.log;
    EXPECT_EQ(take_log_text(vm), c.want);
    EXPECT_TRUE(vm.log.empty());
    // Taking the log also clears it, so a second call at once yields nothing. That lets a single
    // machine serve all the cases.
    EXPECT_EQ(take_log_text(vm), "");
  }
}

// These two are never called in the tests here. They serve as two distinct addresses, so a map
// entry shows which table it came from.
NativeOutcome first_native(Vm&, CallingThread&, std::span<const Value>) { return NativeOutcome::make_int(1); }
NativeOutcome second_native(Vm&, CallingThread&, std::span<const Value>) { return NativeOutcome::make_int(2); }

TEST(NativeMap, ALaterTableReplacesAnEarlierRowAndRowsWithoutFunctionAreLeftOut) {
  constexpr NativeRow early[] = {
      {"a/B.f()I", first_native},
      {"a/B.g()I", first_native},
      {"a/B.h()I", nullptr},
  };
  const std::vector<NativeEntry> late = {
      {"a/B.f()I", second_native},
      {"a/B.g()I", nullptr},  // not built yet: keeps the earlier row
  };
  NativeMap map;
  // The order of these two calls decides the outcome. For f the later function wins, g keeps its
  // earlier one because a null row overwrites nothing, and h, whose only row is null, gets no key
  // at all.
  add_native_rows(map, early);
  add_native_rows(map, late);
  EXPECT_EQ(map.at("a/B.f()I"), &second_native);
  EXPECT_EQ(map.at("a/B.g()I"), &first_native);
  EXPECT_FALSE(map.count("a/B.h()I"));
}

// Every row of the static tables is a signature that bind_native can produce, no signature is
// in two tables, and each names a native method of the class library.
TEST(NativeMap, TableSignaturesAreWellFormedUniqueAndDeclaredNative) {
  auto vm = classlib_machine();
  ASSERT_TRUE(vm);
  std::set<std::string_view> seen;
  // A failed ASSERT inside this lambda returns from the lambda only, so the remaining rows are
  // still checked. It must return void for ASSERT to compile.
  auto check = [&](const NativeRow& row) {
    SCOPED_TRACE(std::string(row.signature));
    // The set is shared by all three tables, so a signature repeated across tables is caught as
    // well as one repeated within a table.
    EXPECT_TRUE(seen.insert(row.signature).second) << "repeated";
    size_t dot = row.signature.find('.');
    size_t open = row.signature.find('(');
    ASSERT_NE(dot, std::string_view::npos);
    ASSERT_NE(open, std::string_view::npos);
    // Guards the length open - dot - 1 below, which would wrap around as an unsigned number if the
    // parenthesis came first. For "a/B.f()I", dot is 3 and open is 5, giving class "a/B", name "f"
    // of length 1 and descriptor "()I".
    ASSERT_LT(dot, open);
    std::string_view cls = row.signature.substr(0, dot);
    std::string_view name = row.signature.substr(dot + 1, open - dot - 1);
    std::string_view descriptor = row.signature.substr(open);
    EXPECT_TRUE(parse_method_descriptor(descriptor)) << "bad descriptor";

    auto loaded = load_class(*vm, cls);
    ASSERT_TRUE(loaded.ok()) << load_error_debug(loaded.error());
    // The reference is taken after load_class returns, since loading may add classes and move the
    // elements.
    const ClassInfo& info = vm->classes[*loaded];
    auto it = info.method_map.find(member_id(*vm, name, descriptor));
    ASSERT_NE(it, info.method_map.end()) << "not declared";
    EXPECT_TRUE(info.methods[it->second]->is_native());
  };
  for (const NativeRow& row : core_natives) check(row);
  for (const NativeRow& row : javase_native_table) check(row);
  for (const NativeRow& row : midp_natives) check(row);
}

TEST(NativeArgs, ReadByPositionAndKindOrStopTheMachine) {
  // One argument of each kind, so position and kind can go wrong independently. Each Value takes
  // one position, long and double included: the float after the long is at index 2.
  const std::vector<Value> args = {Value::make_int(5), Value::make_long(5), Value::make_float(1.5f),
                                   Value::make_double(1.5), Value::make_ref(7), Value::top()};
  EXPECT_EQ(arg_int(args, 0), 5);
  EXPECT_EQ(arg_long(args, 1), 5);
  EXPECT_EQ(arg_float(args, 2), 1.5f);
  EXPECT_EQ(arg_double(args, 3), 1.5);
  EXPECT_EQ(arg_ref(args, 4), 7u);

  struct Case {
    std::function<void()> read;
    const char* want;
  };
  // Two failures are told apart. Index 5 exists but holds Top, so its kind is reported; index 6 is
  // one past the end of six arguments, so the message gives the index and the number passed.
  const Case cases[] = {
      {[&] { arg_int(args, 1); }, "expected int, got Long(5)"},
      {[&] { arg_long(args, 0); }, "expected long, got Int(5)"},
      {[&] { arg_float(args, 3); }, "expected float, got Double(1.5)"},
      {[&] { arg_double(args, 2); }, "expected double, got Float(1.5)"},
      {[&] { arg_ref(args, 0); }, "expected reference, got Int(5)"},
      {[&] { arg_int(args, 5); }, "expected int, got Top"},
      {[&] { arg_ref(args, 6); }, "native argument 6 missing: 6 passed"},
      {[&] { arg_int(std::span<const Value>(), 0); }, "native argument 0 missing: 0 passed"},
  };
  for (const Case& c : cases) EXPECT_EQ(fatal_text(c.read), c.want);
}

TEST(EngineSwitches, TextSwitchesNeedNonEmptyUnicodeWhilePresenceSwitchesNeedOnlyPresence) {
  struct Case {
    const char* raw;
    std::optional<std::string> text;
    bool present;
  };
  // A null pointer stands for an unset variable, as getenv reports it. Text that is not valid
  // UTF-8 counts as absent for a text switch yet still as present for a presence switch.
  const Case cases[] = {
      {nullptr, std::nullopt, false},
      {"", std::nullopt, true},  // VQX_NO_MEMO= still switches memoisation off
      {"Exception", "Exception", true},
      {"ngoại lệ", "ngoại lệ", true},
      {"bad\xFF", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw ? c.raw : "(absent)");
    EXPECT_EQ(EngineSwitches::text_value(c.raw), c.text);
    EXPECT_EQ(EngineSwitches::presence_value(c.raw), c.present);
  }
}

// Restores a variable on the way out, so a suite run with a pass switched off stays so.
class SavedEnv {
 public:
  // The value is copied because the pointer from getenv may go stale once the environment is
  // changed. The name is kept only as a pointer, so it must outlive this object; the string
  // literals used here do.
  explicit SavedEnv(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) saved_ = v;
  }
  ~SavedEnv() {
    // A variable that was set to an empty value is put back as empty, not removed, because
    // presence alone can turn a switch on. The last argument makes setenv overwrite whatever the
    // test left.
    if (saved_) setenv(name_, saved_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(EngineSwitches, PassSwitchesAreReadAgainOnEveryCall) {
  // Both objects must exist before the first unsetenv, or they would save the altered state. Their
  // destructors restore the variables even when an assertion ends the test early.
  SavedEnv fastscan("VQX_NO_FASTSCAN"), constfold("VQX_NO_CONSTFOLD");
  unsetenv("VQX_NO_FASTSCAN");
  unsetenv("VQX_NO_CONSTFOLD");
  EXPECT_FALSE(no_fastscan_switch());
  EXPECT_FALSE(no_constfold_switch());
  // An empty value is enough to turn the switch on; the other variable gets "1" to show that a
  // non-empty value works too.
  setenv("VQX_NO_FASTSCAN", "", 1);
  setenv("VQX_NO_CONSTFOLD", "1", 1);
  EXPECT_TRUE(no_fastscan_switch());
  EXPECT_TRUE(no_constfold_switch());
  unsetenv("VQX_NO_FASTSCAN");
  // Removing the variable turns the switch off again within the same process, which would fail if
  // the first answer were cached.
  EXPECT_FALSE(no_fastscan_switch());
}

}  // namespace
}  // namespace kv
