// The bytecode interpreter: hand-assembled methods for the value instructions, the budget and
// the failure texts, and compiled fixture classes (tests/fixtures/interp) for arithmetic,
// control flow, arrays, objects, calls, class initialisation and exceptions run to completion.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "machine_support.h"
#include "vm/call_frame.h"
#include "vm/gc.h"
#include "vm/opcodes.h"
#include "vm/heap.h"
#include "vm/interp.h"
#include "vm/invoke.h"
#include "vm/objects.h"
#include "vm/proof.h"
#include "vm/quicken.h"
#include "vm/text.h"
#include "vm/vm.h"

namespace kv {
namespace {

using test::fatal_text;
using Bytes = std::vector<uint8_t>;

class Interp : public ::testing::Test {
 protected:
  void SetUp() override {
    vm = test::fixture_machine("interp");
    ASSERT_TRUE(vm);
    vm->threads.emplace_back();
  }

  uint32_t cls(const std::string& name) {
    auto r = load_class(*vm, name);
    EXPECT_TRUE(r.ok()) << name;
    return r.ok() ? *r : 0;
  }

  MethodRef method(const std::string& cls_name, const std::string& name, const std::string& descriptor) {
    const ClassInfo& info = vm->classes[cls(cls_name)];
    auto it = info.method_map.find(member_id(*vm, name, descriptor));
    EXPECT_NE(it, info.method_map.end()) << cls_name << "." << name << descriptor;
    return it == info.method_map.end() ? nullptr : info.methods[it->second];
  }

  // Runs slices until the thread has no frames left; an uncaught exception fails the test.
  void run_to_end(const MethodRef& m, std::vector<Value> args = {}) {
    ASSERT_TRUE(m);
    std::vector<Frame> frames;
    frames.push_back(make_frame(m, args));
    for (int slice = 0; slice < 10'000 && !frames.empty(); ++slice) {
      uint32_t budget = kSliceBudget;
      SliceEnd end = interpret(*vm, 0, frames, budget);
      ASSERT_NE(end, SliceEnd::Blocked);
      if (end == SliceEnd::Finished) break;
    }
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(vm->log, "") << "the game log should stay empty";
  }

  const Value& static_field(const std::string& cls_name, const std::string& name, const std::string& descriptor) {
    uint32_t c = cls(cls_name);
    return vm->classes[c].statics[field_slot(*vm, c, name, descriptor)];
  }

  // The elements of an array as the debug texts of their values.
  std::vector<std::string> elements(const Value& array) {
    std::vector<std::string> out;
    if (!array.is_ref() || array.ref == 0) return {"not an array: " + value_text(array)};
    const HeapEntry& e = heap_entry(vm->heap, array.ref);
    for (uint32_t i = 0; i < e.data.length(); ++i) out.push_back(value_text(array_load(e.data, i)));
    return out;
  }

  std::string text(const Value& v) {
    if (!v.is_ref()) return "not a reference: " + value_text(v);
    return v.ref == 0 ? "null" : string_text(*vm, v.ref);
  }

  std::vector<std::string> texts(const Value& array) {
    std::vector<std::string> out;
    const HeapEntry& e = heap_entry(vm->heap, array.ref);
    for (uint32_t i = 0; i < e.data.length(); ++i) out.push_back(text(array_load(e.data, i)));
    return out;
  }

  // A static method of ix/Raw whose code is the given bytes.
  MethodRef raw(Bytes code, uint16_t max_locals = 4, std::vector<ExceptionEntry> handlers = {},
                std::vector<FastScanEntry> fastscan = {}, const std::string& descriptor = "()V") {
    auto m = std::make_shared<MethodInfo>();
    m->name = std::make_shared<const std::string>("raw");
    m->descriptor = std::make_shared<const std::string>(descriptor);
    m->cls = cls("ix/Raw");
    m->access_flags = 0x0009;
    m->return_kind = 0;
    auto c = std::make_shared<Code>();
    c->code = std::move(code);
    c->max_stack = raw_max_stack;
    c->max_locals = max_locals;
    c->exception_table = std::move(handlers);
    c->fastscan = std::move(fastscan);
    seal_code(*c);
    if (prove_raw) prove_code(*vm->classes[m->cls].class_file, *c, descriptor, true);
    c->proof_tried = true;  // otherwise the first run would prove it
    m->code = c;
    return m;
  }

  // Whether raw methods go through the proof, as loaded methods do on their first run, and the
  // max_stack they declare.
  bool prove_raw = false;
  uint16_t raw_max_stack = 2;

  // Runs `budget` instructions of the bytes; the frame is left in `frames`.
  SliceEnd run_raw(std::vector<Frame>& frames, Bytes code, uint32_t budget, uint16_t max_locals = 4) {
    frames.clear();
    frames.push_back(make_frame(raw(std::move(code), max_locals), {}));
    return interpret(*vm, 0, frames, budget);
  }

  // Runs the bytes under a catch-everything handler that spins on itself, and describes the
  // exception the handler got: its class, then ": " and its message when it has one.
  std::string raw_exception(Bytes body) {
    const auto handler = static_cast<uint16_t>(body.size());
    body.insert(body.end(), {0xA7, 0x00, 0x00});  // handler: goto itself
    std::vector<Frame> frames;
    frames.push_back(make_frame(raw(body, 4, {ExceptionEntry{0, handler, handler, 0}}), {}));
    uint32_t budget = 100;
    if (interpret(*vm, 0, frames, budget) != SliceEnd::Paused) return "thread ended";
    const Frame& f = frames.back();
    if (f.pc != handler || f.stack.size() != 1) return "no exception, pc " + std::to_string(f.pc);
    ObjId x = f.stack[0].ref;
    std::string out = *vm->classes[heap_entry(vm->heap, x).cls].name;
    Value message = get_field(*vm, x, vm->throwable_message_slot);
    if (message.ref != 0) out += ": " + string_text(*vm, message.ref);
    return out;
  }

  static std::string stack_text(const Frame& f) {
    std::string out;
    for (const Value& v : f.stack) out += (out.empty() ? "" : " ") + value_text(v);
    return out;
  }

  std::unique_ptr<Vm> vm;
};

// ---- Hand-assembled methods.

struct StackCase {
  const char* name;
  Bytes code;
  uint32_t budget;  // instructions to run before the stack is inspected
  const char* want;
};

TEST_F(Interp, ValueInstructionsLeaveTheExpectedOperandStack) {
  const StackCase cases[] = {
      {"pop2 of a double removes one entry", {0x05, 0x0F, 0x58}, 3, "Int(2)"},  // iconst_2 dconst_1 pop2
      {"pop2 of two ints removes both", {0x04, 0x05, 0x58}, 3, ""},             // iconst_1 iconst_2 pop2
      {"dup2 of a long copies that entry", {0x0A, 0x5C}, 2, "Long(1) Long(1)"},  // lconst_1 dup2
      {"dup2 of two ints copies both", {0x04, 0x05, 0x5C}, 3, "Int(1) Int(2) Int(1) Int(2)"},
      {"dup_x2 under a double", {0x0E, 0x04, 0x5B}, 3, "Int(1) Double(0.0) Int(1)"},  // dconst_0 iconst_1
      {"dup_x2 under two ints", {0x04, 0x05, 0x06, 0x5B}, 4, "Int(3) Int(1) Int(2) Int(3)"},
      {"dup_x1", {0x04, 0x05, 0x5A}, 3, "Int(2) Int(1) Int(2)"},
      {"dup2_x1 of a long", {0x04, 0x0A, 0x5D}, 3, "Long(1) Int(1) Long(1)"},
      {"dup2_x1 of two ints", {0x04, 0x05, 0x06, 0x5D}, 4, "Int(2) Int(3) Int(1) Int(2) Int(3)"},
      {"dup2_x2 of four ints", {0x04, 0x05, 0x06, 0x07, 0x5E}, 5, "Int(3) Int(4) Int(1) Int(2) Int(3) Int(4)"},
      {"dup2_x2 of two longs", {0x09, 0x0A, 0x5E}, 3, "Long(1) Long(0) Long(1)"},
      {"dup2_x2 of a long over two ints", {0x04, 0x05, 0x0A, 0x5E}, 4, "Long(1) Int(1) Int(2) Long(1)"},
      {"dup2_x2 of two ints over a long", {0x0A, 0x04, 0x05, 0x5E}, 4, "Int(1) Int(2) Long(1) Int(1) Int(2)"},
      {"swap", {0x04, 0x0B, 0x5F}, 3, "Float(0.0) Int(1)"},
      // lconst_1 lstore_1 iload_2: the long's second slot holds Top, loaded unchanged.
      {"a long store writes Top into the next local", {0x0A, 0x40, 0x1C}, 3, "Top"},
      {"loads do not check the kind", {0x0C, 0x3B, 0x1A}, 3, "Float(1.0)"},  // fconst_1 istore_0 iload_0
      // fconst_0 fconst_0 fdiv (NaN) fconst_1 fcmpl / fcmpg
      {"fcmpl of NaN is -1", {0x0B, 0x0B, 0x6E, 0x0C, 0x95}, 5, "Int(-1)"},
      {"fcmpg of NaN is 1", {0x0B, 0x0B, 0x6E, 0x0C, 0x96}, 5, "Int(1)"},
      {"dcmpg of 0.0 and -0.0 is 0", {0x0E, 0x0E, 0x77, 0x98}, 4, "Int(0)"},  // dconst_0 dconst_0 dneg
      {"lcmp is signed", {0x09, 0x0A, 0x75, 0x94}, 4, "Int(1)"},              // 0 cmp -1
      {"bipush and sipush sign-extend", {0x10, 0x80, 0x11, 0xFF, 0x38}, 2, "Int(-128) Int(-200)"},
      // sipush 32767 istore_0 | iinc 0 -128 | iload_0
      {"iinc adds a sign-extended constant", {0x11, 0x7F, 0xFF, 0x3B, 0x84, 0x00, 0x80, 0x1A}, 4, "Int(32639)"},
      // bipush 100 istore_0 | wide iinc 0 -300 | iload_0
      {"wide iinc takes a 16-bit constant", {0x10, 0x64, 0x3B, 0xC4, 0x84, 0x00, 0x00, 0xFE, 0xD4, 0x1A}, 4,
       "Int(-200)"},
      // bipush 9 | wide istore 299 | wide iload 299
      {"wide loads and stores take a 16-bit index", {0x10, 0x09, 0xC4, 0x36, 0x01, 0x2B, 0xC4, 0x15, 0x01, 0x2B}, 3,
       "Int(9)"},
      // 0: jsr 5 | 3: iconst_2 | 4: nop | 5: astore_1 | 6: iconst_1 | 7: ret 1
      {"jsr and ret return after the jsr", {0xA8, 0x00, 0x05, 0x05, 0x00, 0x4C, 0x04, 0xA9, 0x01}, 5,
       "Int(1) Int(2)"},
      // 0: jsr_w 8 | 5: iconst_3 | 6: nop | 7: nop | 8: astore_2 | 9: ret 2
      {"jsr_w pushes pc + 5", {0xC9, 0x00, 0x00, 0x00, 0x08, 0x06, 0x00, 0x00, 0x4D, 0xA9, 0x02}, 4, "Int(3)"},
      // 0: goto_w 6 | 5: iconst_1 | 6: iconst_2
      {"goto_w jumps by a 32-bit offset", {0xC8, 0x00, 0x00, 0x00, 0x06, 0x04, 0x05}, 2, "Int(2)"},
      // 0: fold skip 7 value -1 | 3..6: leftovers | 7: iconst_2
      {"fold_i8 pushes and skips", {0xFB, 0x07, 0xFF, 0x03, 0x04, 0x60, 0x00, 0x05}, 2, "Int(-1) Int(2)"},
      {"fold_i16 pushes a 16-bit value", {0xFC, 0x05, 0x02, 0x58, 0x00, 0x05}, 2, "Int(600) Int(2)"},
      {"fold_i32 pushes a 32-bit value", {0xFD, 0x06, 0x12, 0x34, 0x56, 0x78}, 1, "Int(305419896)"},
  };
  // Each case again as proven code where the proof takes it (a goto to itself ends the code
  // instead of its end, which the proof never accepts): the unchecked handlers and the slot
  // movements the category-dependent shapes are quickened into must leave the same stack.
  raw_max_stack = 8;
  size_t proven = 0;
  for (bool prove : {false, true}) {
    prove_raw = prove;
    for (const StackCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (prove ? ", proven" : ""));
      Bytes code = c.code;
      if (prove) code.insert(code.end(), {0xA7, 0x00, 0x00});
      std::vector<Frame> frames;
      ASSERT_EQ(run_raw(frames, code, c.budget, 300), SliceEnd::Paused);
      EXPECT_EQ(stack_text(frames.back()), c.want);
      if (prove) proven += frames.back().code->proven_depths.empty() ? 0 : 1;
      // A proven shape whose categories the proof knows runs as its slot movement.
      const uint8_t last = c.code.back();
      if (prove && (last == 0x58 || (last >= 0x5B && last <= 0x5E))) {
        const std::vector<uint8_t>& quick = frames.back().code->quick;
        ASSERT_EQ(quick.size(), code.size() + 1);
        const uint8_t q = quick[c.code.size() - 1];
        EXPECT_TRUE(q == uint8_t(QuickOp::Shape) || q == uint8_t(QuickOp::Dup2Pair)) << int(q);
        EXPECT_EQ(q == uint8_t(QuickOp::Dup2Pair), std::string(c.name) == "dup2 of two ints copies both");
      }
    }
  }
  // All but the subroutines and the loads of a kind other than the one stored.
  EXPECT_EQ(proven, std::size(cases) - 4);
}

Bytes nops_then_return(size_t nops) {
  Bytes b(nops, 0x00);
  b.push_back(0xB1);
  return b;
}

// Proven code runs some short runs of instructions as one step (an element of a local array,
// a.length, a local with a constant or as the right operand, two locals or a local and a
// constant compared, a local against zero or null): after any
// number of instructions it must stand where the same code stands unproven, so that threads
// switch at the same points.
TEST_F(Interp, QuickenedRunsPauseWhereSingleInstructionsDo) {
  const Bytes code = {
      0x08, 0x3B,              // 0: iconst_5 istore_0
      0x10, 0x03, 0x3C,        // 2: bipush 3 istore_1
      0x06, 0xBC, 0x0A, 0x4D,  // 5: iconst_3 newarray int astore_2
      0x04, 0x3E,              // 9: iconst_1 istore_3
      0x1A, 0x05, 0x60,        // 11: iload_0 iconst_2 iadd         (7)
      0x1B, 0x64,              // 14: iload_1 isub                  (4)
      0x2C, 0x1D, 0x2E,        // 16: aload_2 iload_3 iaload        (0)
      0x2C, 0xBE,              // 19: aload_2 arraylength           (3)
      0x1A, 0x1B, 0xA1, 0x00, 0x08,  // 21: iload_0 iload_1 if_icmplt 31: not taken
      0x1B, 0x1A, 0xA1, 0x00, 0x05,  // 26: iload_1 iload_0 if_icmplt 33: taken
      0x02, 0x57,              // 31: iconst_m1 pop (jumped over)
      0x1A, 0x10, 0xFE, 0x7A,  // 33: iload_0 bipush -2 ishr       (5 >> 30 = 0)
      0x84, 0x00, 0xFF,        // 37: iinc 0 -1
      0x1A, 0x11, 0x01, 0x2C, 0xA1, 0x00, 0x06,  // 40: iload_0 sipush 300 if_icmplt 50: taken
      0x02, 0x57, 0x00,                          // 47: iconst_m1 pop nop (jumped over)
      0x1B, 0x06, 0xA0, 0x00, 0x03,              // 50: iload_1 iconst_3 if_icmpne 55: not taken
      0x1B, 0x99, 0x00, 0x07,  // 55: iload_1 ifeq 63: not taken
      0x2C, 0xC7, 0x00, 0x06,  // 59: aload_2 ifnonnull 66: taken
      0x02, 0x57, 0x00,        // 63: iconst_m1 pop nop (jumped over)
      0x2C, 0xC6, 0x00, 0x06,  // 66: aload_2 ifnull 73: not taken
      0xA7, 0x00, 0x03,        // 70: goto 73
      0xA7, 0x00, 0x00,        // 73: goto 73
  };
  raw_max_stack = 8;
  for (uint32_t budget = 0; budget <= 46; ++budget) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    std::string seen[2];
    for (bool prove : {false, true}) {
      prove_raw = prove;
      std::vector<Frame> frames;
      ASSERT_EQ(run_raw(frames, code, budget), SliceEnd::Paused);
      const Frame& f = frames.back();
      if (prove) {
        ASSERT_FALSE(f.code->proven_depths.empty());
        ASSERT_EQ(f.code->quick.size(), code.size() + 1);
        for (size_t pc : {11u, 14u, 16u, 19u, 21u, 26u, 33u, 40u, 50u, 55u, 59u, 66u}) {
          EXPECT_GE(f.code->quick[pc], kFirstQuickOp) << "pc " << pc;
        }
      }
      // The array is new in every run, so its handle is left out.
      seen[prove] = "pc " + std::to_string(f.pc) + ": " +
                    std::regex_replace(stack_text(f), std::regex("ObjId[(][0-9]+[)]"), "array");
    }
    EXPECT_EQ(seen[1], seen[0]);
  }
  prove_raw = false;
  std::vector<Frame> frames;
  run_raw(frames, code, 46);
  EXPECT_EQ(frames.back().pc, 73u);
  EXPECT_EQ(stack_text(frames.back()), "Int(4) Int(0) Int(3) Int(0)");
  EXPECT_EQ(value_text(frames.back().locals[0]), "Int(4)");
}

// An element grown in place by a constant (`a[i]++`, `b[i] += 127`, with the narrowing of
// byte, char and short elements), an element at a local plus a constant (`a[i - 1]`) and a
// constant stored at a local index (`b[i] = -1`) run as one step each in proven code, with
// Java's wrapping and narrowing, as does a comparison with an array's length (a loop's head);
// all pause where single instructions do.
TEST_F(Interp, QuickenedElementRunsPauseWhereSingleInstructionsDo) {
  const Bytes code = {
      0x06, 0xBC, 0x0A, 0x4B,  // 0: iconst_3 newarray int astore_0
      0x06, 0xBC, 0x08, 0x4C,  // 4: iconst_3 newarray byte astore_1
      0x06, 0xBC, 0x05, 0x4D,  // 8: iconst_3 newarray char astore_2
      0x06, 0xBC, 0x09, 0x4E,  // 12: iconst_3 newarray short astore_3
      0x04, 0x36, 0x04,        // 16: iconst_1 istore 4
      0x2A, 0x15, 0x04, 0x5C, 0x2E, 0x04, 0x60, 0x4F,              // 19: a[i] += 1
      0x2B, 0x15, 0x04, 0x5C, 0x33, 0x10, 0x7F, 0x60, 0x91, 0x54,  // 27: b[i] += 127
      0x2B, 0x15, 0x04, 0x5C, 0x33, 0x04, 0x60, 0x91, 0x54,        // 37: b[i] += 1 (wraps)
      0x2C, 0x15, 0x04, 0x5C, 0x34, 0x04, 0x64, 0x92, 0x55,        // 46: c[i] -= 1 (wraps)
      0x2D, 0x15, 0x04, 0x5C, 0x35, 0x10, 0xFE, 0x60, 0x93, 0x56,  // 55: s[i] += -2
      0x2A, 0x15, 0x04, 0x04, 0x64, 0x2E,  // 65: a[i - 1]
      0x2A, 0x15, 0x04, 0x03, 0x60, 0x2E,  // 71: a[i + 0]
      0x2B, 0x15, 0x04, 0x03, 0x60, 0x33,  // 77: b[i + 0]
      0x2C, 0x15, 0x04, 0x03, 0x60, 0x34,  // 83: c[i + 0]
      0x2D, 0x15, 0x04, 0x03, 0x60, 0x35,  // 89: s[i + 0]
      0x2A, 0x15, 0x04, 0x10, 0xF9, 0x4F,  // 95: a[i] = -7
      0x2B, 0x15, 0x04, 0x02, 0x54,        // 101: b[i] = -1
      0x2C, 0x15, 0x04, 0x02, 0x55,        // 106: c[i] = -1 (65535)
      0x2D, 0x15, 0x04, 0x10, 0x64, 0x56,  // 111: s[i] = 100
      0x2A, 0x15, 0x04, 0x2E,              // 117: a[i]
      0x2B, 0x15, 0x04, 0x33,              // 121: b[i]
      0x2C, 0x15, 0x04, 0x34,              // 125: c[i]
      0x2D, 0x15, 0x04, 0x35,              // 129: s[i]
      0x05, 0x2A, 0xBE, 0xA2, 0x00, 0x0B,  // 133: iconst_2 aload_0 arraylength if_icmpge 147: not taken
      0x06, 0x2A, 0xBE, 0xA2, 0x00, 0x05,  // 139: iconst_3 aload_0 arraylength if_icmpge 147: taken
      0x02, 0x57,                          // 145: iconst_m1 pop (jumped over)
      0xA7, 0x00, 0x00,                    // 147: goto 147
  };
  raw_max_stack = 12;
  for (uint32_t budget = 0; budget <= 116; ++budget) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    std::string seen[2];
    for (bool prove : {false, true}) {
      prove_raw = prove;
      std::vector<Frame> frames;
      ASSERT_EQ(run_raw(frames, code, budget, 5), SliceEnd::Paused);
      const Frame& f = frames.back();
      if (prove) {
        ASSERT_EQ(f.code->quick.size(), code.size() + 1);
        for (size_t pc : {19u, 27u, 37u, 46u, 55u}) EXPECT_EQ(f.code->quick[pc], uint8_t(QuickOp::ElemInc)) << pc;
        for (size_t pc : {65u, 71u, 77u, 83u, 89u}) EXPECT_EQ(f.code->quick[pc], uint8_t(QuickOp::ElemK)) << pc;
        for (size_t pc : {95u, 101u, 106u, 111u}) EXPECT_EQ(f.code->quick[pc], uint8_t(QuickOp::StoreK)) << pc;
        for (size_t pc : {134u, 140u}) EXPECT_EQ(f.code->quick[pc], uint8_t(QuickOp::LengthOf)) << pc;
      }
      seen[prove] = "pc " + std::to_string(f.pc) + ": " +
                    std::regex_replace(stack_text(f), std::regex("ObjId[(][0-9]+[)]"), "array");
    }
    EXPECT_EQ(seen[1], seen[0]);
    if (budget == 116) {
      EXPECT_EQ(seen[1], "pc 147: Int(0) Int(1) Int(-128) Int(65535) Int(-2) Int(-7) Int(-1) Int(65535) Int(100)");
    }
  }
  prove_raw = false;
}

// Field instructions and new take their quickened forms once they have run resolved, with
// the loads of the object (and of the value) in front of them joined in: on the quickened code,
// after any number of instructions, a frame stands where unproven code stands, with the same
// fields and statics, and a null object throws at the field instruction itself.
TEST_F(Interp, QuickenedFieldsAndNewPauseAndThrowWhereSingleInstructionsDo) {
  const uint32_t raw_cls = cls("ix/Raw");
  const ClassFile& cf = *vm->classes[raw_cls].class_file;
  auto ref_to = [&](ConstantKind kind, const std::string& name) -> uint8_t {
    for (size_t i = 1; i < cf.constant_pool.size(); ++i) {
      const Constant& c = cf.constant_pool[i];
      if (c.kind != kind) continue;
      const uint16_t name_index = kind == ConstantKind::Class ? c.a : cf.constant_pool[c.b].a;
      if (cf.constant_pool[name_index].utf8->text == name && i < 256) return uint8_t(i);
    }
    ADD_FAILURE() << name;
    return 0;
  };
  const uint8_t K = ref_to(ConstantKind::Fieldref, "key");
  const uint8_t O = ref_to(ConstantKind::Fieldref, "other");
  const uint8_t A = ref_to(ConstantKind::Fieldref, "a");
  const uint8_t C = ref_to(ConstantKind::Class, "ix/Raw");
  const Bytes code = {
      0x2A, 0xB4, 0x00, K,        // 0: aload_0 getfield key            (aload; getfield)
      0x3C, 0x84, 0x01, 0x05,     // 4: istore_1 | 5: iinc 1 5
      0x2A, 0x1B, 0xB5, 0x00, K,  // 8: aload_0 iload_1 putfield key    (aload; iload; putfield)
      0x2A, 0x59, 0xB4, 0x00, K,  // 13: aload_0 dup getfield key       (the field += a constant)
      0x05, 0x60, 0xB5, 0x00, K,  // 18: iconst_2 iadd | 20: putfield key
      0xB2, 0x00, A, 0x04, 0x60,  // 23: getstatic a | 26: iconst_1 iadd
      0xB3, 0x00, A,              // 28: putstatic a
      0xBB, 0x00, C, 0x59, 0x57,  // 31: new ix/Raw dup | 35: pop       (new; dup)
      0x4D, 0x2C, 0x2A,           // 36: astore_2 | 37: aload_2 aload_0
      0xB5, 0x00, O,              // 39: putfield other                 (aload; aload; putfield)
      0x2C, 0xB4, 0x00, O,        // 42: aload_2 getfield other
      0xB4, 0x00, K, 0x57,        // 46: getfield key | 49: pop
      0x2A, 0x59, 0xB4, 0x00, K,  // 50: aload_0 dup getfield key       (aload; dup; getfield)
      0x05, 0x68, 0xB5, 0x00, K,  // 55: iconst_2 imul | 57: putfield key
      0x2A, 0x59, 0xB4, 0x00, K,  // 60: aload_0 dup getfield key       (the field += a local)
      0x1B, 0x60, 0xB5, 0x00, K,  // 65: iload_1 iadd | 67: putfield key
      0x2A, 0x59, 0xB4, 0x00, K,  // 70: aload_0 dup getfield key       (the field -= a constant)
      0x10, 0x09, 0x64,           // 75: bipush 9 | 77: isub
      0xB5, 0x00, K,              // 78: putfield key
      0xA7, 0x00, 0x00,           // 81: goto 81
      0xA7, 0x00, 0x00,           // 84: goto 84, the handler of everything before 81
  };
  const std::vector<ExceptionEntry> handlers = {ExceptionEntry{0, 81, 84, 0}};
  raw_max_stack = 4;
  prove_raw = false;
  const MethodRef plain = raw(code, 3, handlers, {}, "(Lix/Raw;)V");
  prove_raw = true;
  const MethodRef proven = raw(code, 3, handlers, {}, "(Lix/Raw;)V");
  prove_raw = false;
  ASSERT_FALSE(proven->code->proven_depths.empty());
  ObjId object = alloc_object(*vm, raw_cls);
  vm->pinned.push_back(object);
  const size_t key = field_slot(*vm, raw_cls, "key", "I");
  Value& a = vm->classes[raw_cls].statics[field_slot(*vm, raw_cls, "a", "I")];
  const std::string object_text = value_text(Value::make_ref(object));
  // The frame, the object's key and the static after `budget` instructions from key 10, a 0.
  auto run = [&](const MethodRef& m, ObjId arg, uint32_t budget) {
    set_field(*vm, object, key, Value::make_int(10));
    a = Value::make_int(0);
    std::vector<Frame> frames;
    const Value args[] = {Value::make_ref(arg)};
    frames.push_back(make_frame(m, args));
    EXPECT_EQ(interpret(*vm, 0, frames, budget), SliceEnd::Paused);
    const Frame& f = frames.back();
    std::string out = "pc " + std::to_string(f.pc) + ": " + stack_text(f) + " |";
    for (const Value& v : f.locals) out += " " + value_text(v);
    out += " | key " + value_text(get_field(*vm, object, key)) + ", a " + value_text(a);
    if (!f.stack.empty() && f.stack[0].is_ref() && f.stack[0].ref != 0 && f.stack[0].ref != object) {
      out += ", " + *vm->classes[heap_entry(vm->heap, f.stack[0].ref).cls].name;
    }
    for (size_t at; (at = out.find(object_text)) != std::string::npos;) out.replace(at, object_text.size(), "object");
    return std::regex_replace(out, std::regex("Ref[(]ObjId[(][1-9][0-9]*[)][)]"), "new");
  };
  // The first run with the constants resolved takes the quickened forms on its way.
  const std::string first = run(proven, object, 100);
  EXPECT_EQ(run(plain, object, 100), first);
  EXPECT_EQ(run(proven, object, 100), first);
  const auto& quick = proven->code->quick;
  ASSERT_EQ(quick.size(), code.size() + 1);
  for (size_t pc : {0u, 1u, 8u, 10u, 13u, 15u, 20u, 23u, 28u, 31u, 37u, 39u, 42u, 43u, 46u, 50u, 52u, 57u, 60u,
                    62u, 67u, 70u, 72u, 78u}) {
    EXPECT_GE(quick[pc], kFirstQuickOp) << "pc " << pc;
  }
  for (size_t pc : {13u, 60u, 70u}) EXPECT_EQ(quick[pc], uint8_t(QuickOp::FieldAdd)) << "pc " << pc;
  EXPECT_EQ(quick[50], uint8_t(QuickOp::LoadDupGetfield));
  for (uint32_t budget = 0; budget <= 48; ++budget) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    EXPECT_EQ(run(proven, object, budget), run(plain, object, budget));
    EXPECT_EQ(run(proven, 0, budget), run(plain, 0, budget)) << "null object";
  }
  EXPECT_EQ(run(plain, object, 100), "pc 81:  | object Int(15) new | key Int(40), a Int(1)");
  EXPECT_EQ(run(plain, 0, 2), "pc 84: new | Ref(ObjId(0)) Top Top | key Int(10), a Int(0), java/lang/NullPointerException");
}

// newarray and anewarray take their quickened form once their array class is at hand: on
// the quickened code a frame pauses where unproven code does, a negative length and an index
// beyond a new array throw at their own instructions, and reused payload blocks start at zero.
TEST_F(Interp, QuickenedArrayCreationsPauseAndThrowWhereSingleInstructionsDo) {
  const uint32_t raw_cls = cls("ix/Raw");
  const ClassFile& cf = *vm->classes[raw_cls].class_file;
  uint8_t C = 0;
  for (size_t i = 1; i < cf.constant_pool.size() && i < 256 && !C; ++i) {
    const Constant& c = cf.constant_pool[i];
    if (c.kind == ConstantKind::Class && cf.constant_pool[c.a].utf8->text == "ix/Raw") C = uint8_t(i);
  }
  ASSERT_NE(C, 0);
  const Bytes code = {
      0x1A, 0xBC, 0x0A, 0x4C,        // 0: iload_0 newarray int astore_1
      0x1A, 0xBD, 0x00, C, 0x4D,     // 4: iload_0 anewarray ix/Raw astore_2
      0x2B, 0x03, 0x10, 0x07, 0x4F,  // 9: aload_1 iconst_0 bipush 7 iastore
      0x2C, 0x03, 0x01, 0x53,        // 14: aload_2 iconst_0 aconst_null aastore
      0x2B, 0x04, 0x2E, 0x57,        // 18: aload_1 iconst_1 iaload pop
      0xA7, 0x00, 0x00,              // 22: goto 22
      0xA7, 0x00, 0x00,              // 25: goto 25, the handler of everything before 22
  };
  raw_max_stack = 4;
  prove_raw = false;
  const MethodRef plain = raw(code, 3, {ExceptionEntry{0, 22, 25, 0}}, {}, "(I)V");
  prove_raw = true;
  const MethodRef proven = raw(code, 3, {ExceptionEntry{0, 22, 25, 0}}, {}, "(I)V");
  prove_raw = false;
  ASSERT_FALSE(proven->code->proven_depths.empty());
  auto run = [&](const MethodRef& m, int32_t length, uint32_t budget) {
    std::vector<Frame> frames;
    const Value args[] = {Value::make_int(length)};
    frames.push_back(make_frame(m, args));
    EXPECT_EQ(interpret(*vm, 0, frames, budget), SliceEnd::Paused);
    const Frame& f = frames.back();
    std::string out = "pc " + std::to_string(f.pc) + ":";
    for (const Value* v : {f.stack.size() ? &f.stack[0] : nullptr, &f.locals[1], &f.locals[2]}) {
      if (!v || !v->is_ref() || v->ref == 0) {
        out += " " + (v ? value_text(*v) : std::string("-"));
        continue;
      }
      const HeapEntry& e = heap_entry(vm->heap, v->ref);
      out += " " + *vm->classes[e.cls].name;
      if (e.data.is_array()) {
        out += "{";
        for (uint32_t i = 0; i < e.data.length(); ++i) out += (i ? "," : "") + value_text(array_load(e.data, i));
        out += "}";
      }
    }
    return out;
  };
  // The first runs take the quickened forms; many more make the collector hand blocks back.
  const std::string first = run(proven, 3, 100);
  EXPECT_EQ(run(plain, 3, 100), first);
  EXPECT_EQ(run(proven, 3, 100), first);
  ASSERT_EQ(proven->code->quick.size(), code.size() + 1);
  EXPECT_EQ(proven->code->quick[1], uint8_t(QuickOp::NewArray));
  EXPECT_EQ(proven->code->quick[5], uint8_t(QuickOp::NewArray));
  for (int k = 0; k < 200; ++k) run(proven, 60, 100);
  run_collection(*vm, nullptr);
  for (int32_t length : {3, 1, 0, -1, 64}) {
    for (uint32_t budget = 0; budget <= 22; ++budget) {
      SCOPED_TRACE("length " + std::to_string(length) + ", budget " + std::to_string(budget));
      EXPECT_EQ(run(proven, length, budget), run(plain, length, budget));
    }
  }
  EXPECT_EQ(run(plain, 2, 100), "pc 22: - [I{Int(7),Int(0)} [Lix/Raw;{Ref(ObjId(0)),Ref(ObjId(0))}");
  EXPECT_EQ(run(plain, -1, 100), "pc 25: java/lang/NegativeArraySizeException Top Top");
  EXPECT_EQ(run(plain, 1, 100), "pc 25: java/lang/ArrayIndexOutOfBoundsException [I{Int(7)} [Lix/Raw;{Ref(ObjId(0))}");
}

TEST_F(Interp, TheProofTakesOnlyCodeWhoseEveryPathItFollows) {
  struct Case {
    const char* name;
    Bytes code;
    uint16_t max_stack;
    uint16_t max_locals;
    std::vector<uint16_t> depths;  // empty: not proven
  };
  constexpr uint16_t X = kUnreached;
  const Case cases[] = {
      // iconst_1 iconst_2 iadd istore_0 return
      {"straight arithmetic", {0x04, 0x05, 0x60, 0x3B, 0xB1}, 2, 1, {0, 1, 2, 1, 0}},
      {"a declared max_stack too small", {0x04, 0x05, 0x60, 0x3B, 0xB1}, 1, 1, {}},
      {"a store beyond max_locals", {0x04, 0x05, 0x60, 0x3B, 0xB1}, 2, 0, {}},
      {"a long store into the last local", {0x0A, 0x3F, 0xB1}, 1, 1, {}},
      {"a load of a local never written", {0x1A, 0x57, 0xB1}, 1, 1, {}},
      {"a load of the wrong kind", {0x04, 0x3B, 0x1E, 0x57, 0xB1}, 1, 2, {}},  // iconst_1 istore_0 lload_0
      {"iadd of a float", {0x0C, 0x04, 0x60, 0x57, 0xB1}, 2, 0, {}},
      {"running off the end", {0x04, 0x57}, 1, 0, {}},
      {"pop on an empty stack", {0x57, 0xB1}, 1, 0, {}},
      {"an operand beyond the code", {0x11, 0x00}, 1, 0, {}},
      {"a branch outside the code", {0xA7, 0x00, 0x10}, 0, 0, {}},
      // 0: iconst_0 | 1: ifeq 8 | 4: iconst_1 | 5: goto 9 | 8: nop | 9: return
      {"paths meeting with different depths", {0x03, 0x99, 0x00, 0x07, 0x04, 0xA7, 0x00, 0x04, 0x00, 0xB1}, 1, 0, {}},
      // 0: iconst_0 | 1: ifeq 8 | 4: iconst_1 | 5: goto 9 | 8: fconst_0 | 9: pop | 10: return
      {"paths meeting with different kinds that no one reads",
       {0x03, 0x99, 0x00, 0x07, 0x04, 0xA7, 0x00, 0x04, 0x0B, 0x57, 0xB1}, 1, 0,
       {0, 1, X, X, 0, 1, X, X, 0, 1, 0}},
      // The same with ineg at 9, which reads the value the paths disagree on.
      {"a merged value of two kinds, read", {0x03, 0x99, 0x00, 0x07, 0x04, 0xA7, 0x00, 0x04, 0x0B, 0x74, 0x57, 0xB1},
       1, 0, {}},
      {"jsr", {0xA8, 0x00, 0x03, 0x4B, 0xB1}, 1, 1, {}},
      {"more locals than the walk keeps a state of", nops_then_return(64), 0, 65535, {}},
      {"fastscan", {0xFE, 0x00, 0xB1}, 1, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Code code;
    code.code = c.code;
    code.max_stack = c.max_stack;
    code.max_locals = c.max_locals;
    seal_code(code);
    prove_code(*vm->classes[cls("ix/Raw")].class_file, code, "()V", true);
    EXPECT_EQ(code.proven_depths, c.depths);
  }
  // Parameters arrive in their locals by the descriptor: this, a long over two slots, an int.
  Code args;
  args.code = {0x2A, 0x57, 0x1F, 0x57, 0x1D, 0x57, 0xB1};  // aload_0 pop lload_1 pop iload_3 pop return
  args.max_stack = 1;
  args.max_locals = 4;
  seal_code(args);
  prove_code(*vm->classes[cls("ix/Raw")].class_file, args, "(JI)V", false);
  EXPECT_FALSE(args.proven_depths.empty());
  prove_code(*vm->classes[cls("ix/Raw")].class_file, args, "(IJ)V", false);
  EXPECT_TRUE(args.proven_depths.empty()) << "the long sits in locals 2 and 3 then";
}

// Which reference locals each instruction of proven code may still load: a store ends a
// local's life, a loop's next round keeps it, a handler's reads count at every instruction it
// covers, and unproven code answers nothing.
TEST_F(Interp, LiveLocalsAreTheOnesAPathLoadsBeforeItStores) {
  struct Case {
    const char* name;
    Bytes code;
    std::vector<ExceptionEntry> handlers;
    std::vector<int> live;  // bits per pc (local 0 = 1, local 1 = 2); -1: no answer
  };
  const Case cases[] = {
      // 0: aconst_null | 1: astore_0 | 2: aload_0 | 3: pop | 4: aconst_null | 5: astore_0 | 6: return
      {"a store ends a local's life", {0x01, 0x4B, 0x2A, 0x57, 0x01, 0x4B, 0xB1}, {}, {0, 0, 1, 0, 0, 0, 0}},
      // 0: aconst_null | 1: astore_0 | 2: aload_0 | 3: pop | 4: goto 2
      {"a loop keeps what its next round loads", {0x01, 0x4B, 0x2A, 0x57, 0xA7, 0xFF, 0xFE}, {},
       {0, 0, 1, 1, 1, -1, -1}},
      // 0: aconst_null | 1: astore_0 | 2: aconst_null | 3: astore_1 | 4: aconst_null | 5: pop | 6: return |
      // 7: handler of 4..5: pop | 8: aload_1 | 9: pop | 10: return
      {"a handler's loads count where it catches",
       {0x01, 0x4B, 0x01, 0x4C, 0x01, 0x57, 0xB1, 0x57, 0x2B, 0x57, 0xB1},
       {ExceptionEntry{4, 6, 7, 0}},
       {0, 0, 0, 0, 2, 2, 0, 2, 2, 0, 0}},
      // 0: jsr 3 | 3: astore_0 | 4: return: subroutines are never proven
      {"unproven code", {0xA8, 0x00, 0x03, 0x4B, 0xB1}, {}, {-1, -1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Code code;
    code.code = c.code;
    code.exception_table = c.handlers;
    code.max_stack = 1;
    code.max_locals = 2;
    seal_code(code);
    prove_code(*vm->classes[cls("ix/Raw")].class_file, code, "()V", true);
    std::vector<int> live;
    for (size_t pc = 0; pc < c.code.size(); ++pc) {
      const uint64_t* row = live_locals_at(code, pc);
      live.push_back(row ? int(row[0]) : -1);
    }
    EXPECT_EQ(live, c.live);
  }
}

// A collection passes over a reference in a local that its frame can no longer load, and keeps
// the one that the handler still reads.
TEST_F(Interp, TheCollectorFreesWhatOnlyADeadLocalHolds) {
  prove_raw = true;
  raw_max_stack = 1;
  MethodRef m = raw({0x01, 0x4B, 0x01, 0x4C, 0x01, 0x57, 0xB1, 0x57, 0x2B, 0x57, 0xB1}, 2,
                    {ExceptionEntry{4, 6, 7, 0}});
  ASSERT_FALSE(m->code->proven_depths.empty());
  std::vector<Frame> frames;
  frames.push_back(make_frame(m, {}));
  Frame& f = frames.back();
  f.pc = 4;
  f.locals[0] = Value::make_ref(alloc_object(*vm, cls("java/lang/Object")));
  f.locals[1] = Value::make_ref(alloc_object(*vm, cls("java/lang/Object")));
  run_collection(*vm, &frames);
  auto freed = [&](ObjId id) { return vm->heap.entries.at(id - 1).data.kind() == DataKind::Free; };
  EXPECT_TRUE(freed(f.locals[0].ref));
  EXPECT_FALSE(freed(f.locals[1].ref));
}

// tableswitch with low 5 and high 7, or lookupswitch with matches -5, 0, 9; the targets push
// 1, 2, 3 for the cases and -1 for the default.
Bytes switch_code(int8_t key, bool table, int32_t npairs = 3) {
  Bytes b = {0x10, uint8_t(key)};                 // 0: bipush key
  b.push_back(table ? 0xAA : 0xAB);               // 2: the switch
  b.push_back(0x00);                              // 3: padding up to 4
  auto s32 = [&](int32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(uint32_t(v) >> shift));
  };
  const int32_t end = table ? 28 : 12 + 8 * std::max(npairs, 0);  // first byte after the operands
  s32(end + 3 - 2);                               // default: the fourth target
  if (table) {
    s32(5);                                       // low
    s32(7);                                       // high
    for (int k = 0; k < 3; ++k) s32(end + k - 2);  // jump offsets
  } else {
    s32(npairs);
    const int32_t matches[] = {-5, 0, 9};
    for (int k = 0; k < std::max(npairs, 0); ++k) {
      s32(matches[k]);
      s32(end + k - 2);
    }
  }
  b.insert(b.end(), {0x04, 0x05, 0x06, 0x02});    // targets: iconst_1 iconst_2 iconst_3 iconst_m1
  return b;
}

TEST_F(Interp, SwitchesFindTheirCasesAndOtherwiseTheDefault) {
  struct Case {
    int8_t key;
    bool table;
    int32_t npairs;
    const char* want;
  } cases[] = {
      {5, true, 0, "Int(1)"},   {6, true, 0, "Int(2)"},   {7, true, 0, "Int(3)"},   {4, true, 0, "Int(-1)"},
      {8, true, 0, "Int(-1)"},  {-5, false, 3, "Int(1)"}, {0, false, 3, "Int(2)"},  {9, false, 3, "Int(3)"},
      {1, false, 3, "Int(-1)"}, {-6, false, 3, "Int(-1)"}, {10, false, 3, "Int(-1)"}, {0, false, 0, "Int(-1)"},
      {0, false, -1, "Int(-1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table ? "tableswitch" : "lookupswitch") + " key " + std::to_string(c.key) +
                 " npairs " + std::to_string(c.npairs));
    std::vector<Frame> frames;
    ASSERT_EQ(run_raw(frames, switch_code(c.key, c.table, c.npairs), 3), SliceEnd::Paused);
    EXPECT_EQ(stack_text(frames.back()), c.want);
  }
}

TEST_F(Interp, BrokenBytecodeStopsTheMachineWithItsText) {
  struct Case {
    const char* name;
    Bytes code;
    const char* want;
  } cases[] = {
      {"ret on an int", {0x03, 0x3B, 0xA9, 0x00}, "ret on non-address Int(0)"},
      {"wide of a non-local opcode", {0xC4, 0x10, 0x00, 0x00}, "bad wide opcode 0x10"},
      {"wide of a one-digit opcode", {0xC4, 0x05, 0x00, 0x00}, "bad wide opcode 0x5"},
      {"dup on an empty stack", {0x59}, "dup on empty stack"},
      {"pop on an empty stack", {0x57}, "operand stack underflow"},
      {"iadd of a float", {0x0C, 0x04, 0x60}, "expected int, got Float(1.0)"},
      {"lshl with a long count", {0x0A, 0x0A, 0x79}, "expected int, got Long(1)"},
      {"ladd of an int", {0x0A, 0x04, 0x61}, "expected long, got Int(1)"},
      {"dadd of a float", {0x0C, 0x0E, 0x63}, "expected double, got Float(1.0)"},
      {"fneg of an int", {0x04, 0x76}, "expected float, got Int(1)"},
      {"ifnull of an int", {0x03, 0xC6, 0x00, 0x03}, "expected reference, got Int(0)"},
      {"iinc of a long", {0x0A, 0x3F, 0x84, 0x00, 0x01}, "expected int, got Long(1)"},
      {"tableswitch of a long", {0x0A, 0xAA}, "expected int, got Long(1)"},
      {"ret through an empty local", {0xA9, 0x01}, "ret on non-address Top"},
      {"running off the end of the code", {0x03}, "pc out of range: 1 of code length 1"},
      {"an operand beyond the code", {0x11, 0x00}, "bytecode operand out of range: instruction at 0 of code length 2"},
      {"a local beyond the frame", {0x15, 0x09}, "local index out of range: 9 of 4"},
      {"a long stored into the last local", {0x0A, 0x42}, "local index out of range: 4 of 4"},
      {"a fold whose skip does not cover itself", {0xFB, 0x00, 0x01}, "fold skip 0 too short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Frame> frames;
    EXPECT_EQ(fatal_text([&] { run_raw(frames, c.code, 100); }), c.want);
  }
}

TEST_F(Interp, FaultingInstructionsThrowJavaExceptions) {
  struct Case {
    const char* name;
    Bytes code;
    const char* want;
  } cases[] = {
      {"unassigned opcode 0xca", {0xCA}, "java/lang/VerifyError: opcode 0xca"},
      {"unassigned opcode 0xff", {0xFF}, "java/lang/VerifyError: opcode 0xff"},
      {"fastscan without an entry", {0xFE, 0x00}, "java/lang/VerifyError: opcode 0xfe"},
      {"invokedynamic", {0xBA, 0x00, 0x01, 0x00, 0x00}, "java/lang/UnsupportedOperationException: invokedynamic"},
      {"idiv by zero", {0x08, 0x03, 0x6C}, "java/lang/ArithmeticException: / by zero"},
      {"irem by zero", {0x08, 0x03, 0x70}, "java/lang/ArithmeticException: / by zero"},
      {"ldiv by zero", {0x0A, 0x09, 0x6D}, "java/lang/ArithmeticException: / by zero"},
      {"lrem by zero", {0x0A, 0x09, 0x71}, "java/lang/ArithmeticException: / by zero"},
      {"athrow of null", {0x01, 0xBF}, "java/lang/NullPointerException"},
      {"arraylength of null", {0x01, 0xBE}, "java/lang/NullPointerException"},
      {"iaload of null", {0x01, 0x03, 0x2E}, "java/lang/NullPointerException"},
      {"monitorenter of null", {0x01, 0xC2}, "java/lang/NullPointerException"},
      {"monitorexit of null", {0x01, 0xC3}, "java/lang/NullPointerException"},
      // iconst_3 newarray int | iconst_3 iaload
      {"iaload past the end", {0x06, 0xBC, 0x0A, 0x06, 0x2E}, "java/lang/ArrayIndexOutOfBoundsException: 3"},
      {"iaload before the start", {0x06, 0xBC, 0x0A, 0x02, 0x2E}, "java/lang/ArrayIndexOutOfBoundsException: -1"},
      {"newarray of a negative count", {0x10, 0xFB, 0xBC, 0x0A}, "java/lang/NegativeArraySizeException: -5"},
      // iconst_3 newarray int astore_0 | iconst_3 istore_1 | aload_0 iload_1 dup2 iaload iconst_1 iadd iastore
      {"a[i]++ past the end", {0x06, 0xBC, 0x0A, 0x4B, 0x06, 0x3C, 0x2A, 0x1B, 0x5C, 0x2E, 0x04, 0x60, 0x4F},
       "java/lang/ArrayIndexOutOfBoundsException: 3"},
      // aconst_null astore_0 | iconst_0 istore_1 | aload_0 iload_1 dup2 iaload iconst_1 iadd iastore
      {"a[i]++ of null", {0x01, 0x4B, 0x03, 0x3C, 0x2A, 0x1B, 0x5C, 0x2E, 0x04, 0x60, 0x4F},
       "java/lang/NullPointerException"},
      // iconst_3 newarray int astore_0 | iconst_2 istore_1 | aload_0 iload_1 iconst_1 iadd iaload
      {"a[i + 1] past the end", {0x06, 0xBC, 0x0A, 0x4B, 0x05, 0x3C, 0x2A, 0x1B, 0x04, 0x60, 0x2E},
       "java/lang/ArrayIndexOutOfBoundsException: 3"},
      // iconst_3 newarray int astore_0 | iconst_0 istore_1 | aload_0 iload_1 iconst_1 isub iaload
      {"a[i - 1] before the start", {0x06, 0xBC, 0x0A, 0x4B, 0x03, 0x3C, 0x2A, 0x1B, 0x04, 0x64, 0x2E},
       "java/lang/ArrayIndexOutOfBoundsException: -1"},
      // iconst_3 newarray int astore_0 | iconst_3 istore_1 | aload_0 iload_1 iconst_1 iastore
      {"a[i] = 1 past the end", {0x06, 0xBC, 0x0A, 0x4B, 0x06, 0x3C, 0x2A, 0x1B, 0x04, 0x4F},
       "java/lang/ArrayIndexOutOfBoundsException: 3"},
      // aconst_null astore_0 | iconst_0 istore_1 | aload_0 iload_1 iconst_1 iadd baload
      {"b[i + 1] of null", {0x01, 0x4B, 0x03, 0x3C, 0x2A, 0x1B, 0x04, 0x60, 0x33}, "java/lang/NullPointerException"},
      // iconst_1 newarray int | dup monitorexit: a monitor the thread does not own
      {"monitorexit of a free monitor", {0x04, 0xBC, 0x0A, 0xC3}, "java/lang/IllegalMonitorStateException"},
  };
  raw_max_stack = 4;
  for (bool prove : {false, true}) {
    prove_raw = prove;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (prove ? ", proven" : ""));
      EXPECT_EQ(raw_exception(c.code), c.want);
    }
  }
}

TEST_F(Interp, NewarrayChecksTheHeapLimitBeforeAllocating) {
  // ldc of Integer 200,000,000 is not at hand in ix/Raw's pool; build the count with shifts:
  // iconst_1 bipush 27 ishl (134,217,728 ints = 536,870,912 bytes) iconst_1 iadd newarray int
  Bytes code = {0x04, 0x10, 0x1B, 0x78, 0x04, 0x60, 0xBC, 0x0A};
  EXPECT_EQ(raw_exception(code), "java/lang/OutOfMemoryError");
  EXPECT_LT(vm->heap.live_bytes, uint64_t{1} << 20) << "nothing was allocated";
}

TEST_F(Interp, ArrayInstructionsFollowTheArraysOwnElementKind) {
  // bipush 6 newarray byte | dup iconst_0 sipush 200 bastore | iconst_0 baload
  // | iconst_4 newarray boolean | dup iconst_1 iconst_m1 bastore | iconst_1 baload
  // | iconst_1 newarray char | dup iconst_0 iconst_m1 castore | iconst_0 caload | arraylength of a long[]
  Bytes code = {0x10, 0x06, 0xBC, 0x08, 0x59, 0x03, 0x11, 0x00, 0xC8, 0x54, 0x03, 0x33,
                0x07, 0xBC, 0x04, 0x59, 0x04, 0x02, 0x54, 0x04, 0x33,
                0x04, 0xBC, 0x05, 0x59, 0x03, 0x02, 0x55, 0x03, 0x34,
                0x10, 0x07, 0xBC, 0x0B, 0xBE};
  std::vector<Frame> frames;
  ASSERT_EQ(run_raw(frames, code, 27), SliceEnd::Paused);
  EXPECT_EQ(stack_text(frames.back()), "Int(-56) Int(-1) Int(65535) Int(7)");
}

TEST_F(Interp, BudgetCountsOneUnitPerInstruction) {
  std::vector<Frame> frames;
  {
    SCOPED_TRACE("a budget of 0 runs nothing");
    frames.push_back(make_frame(raw({0x03, 0xB1}), {}));
    uint32_t budget = 0;
    EXPECT_EQ(interpret(*vm, 0, frames, budget), SliceEnd::Paused);
    EXPECT_EQ(frames.back().pc, 0u);
    EXPECT_EQ(budget, 0u);
  }
  {
    SCOPED_TRACE("the slice ends on an instruction boundary and the next one goes on from there");
    uint32_t budget = 1;
    EXPECT_EQ(interpret(*vm, 0, frames, budget), SliceEnd::Paused);
    EXPECT_EQ(frames.back().pc, 1u);
    EXPECT_EQ(stack_text(frames.back()), "Int(0)");
    budget = 10;
    EXPECT_EQ(interpret(*vm, 0, frames, budget), SliceEnd::Finished);
    EXPECT_EQ(budget, 9u) << "the unused units stay in the counter";
  }
  {
    SCOPED_TRACE("no frames is Finished even without budget");
    frames.clear();
    uint32_t budget = 0;
    EXPECT_EQ(interpret(*vm, 0, frames, budget), SliceEnd::Finished);
  }
  {
    SCOPED_TRACE("a throwing instruction costs one unit");
    frames.push_back(make_frame(raw({0x04, 0x03, 0x6C, 0xB1}, 4, {ExceptionEntry{0, 3, 3, 0}}), {}));
    uint32_t budget = 3;
    EXPECT_EQ(interpret(*vm, 0, frames, budget), SliceEnd::Paused);
    EXPECT_EQ(frames.back().pc, 3u) << "the exception went to the handler";
  }
}

TEST_F(Interp, TheOperandStackGrowsPastMaxStackButNotWithoutBound) {
  // 0: iconst_1 | 1: goto 0 — pushes for ever.
  std::vector<Frame> frames;
  ASSERT_EQ(run_raw(frames, {0x04, 0xA7, 0xFF, 0xFF}, 2000), SliceEnd::Paused);
  EXPECT_EQ(frames.back().stack.size(), 1000u);
  EXPECT_EQ(fatal_text([&] {
              for (int k = 0; k < 100; ++k) {
                uint32_t budget = kSliceBudget;
                interpret(*vm, 0, frames, budget);
              }
            }),
            "operand stack overflow");
}

// ---- The fastscan pseudo-instruction over hand-made arrays of ix/Raw objects.

class Fastscan : public Interp {
 protected:
  // A search over locals 0 (array), 1 (index) and 2 (key) comparing field `key` of ix/Raw,
  // through constant-pool index kField of ix/Raw resolved by hand.
  static constexpr uint16_t kField = 1;
  static constexpr int32_t kFound = 10;
  static constexpr int32_t kExhausted = 20;

  void SetUp() override {
    Interp::SetUp();
    raw_cls = cls("ix/Raw");
    ConstantSlot& s = vm->classes[raw_cls].constants.at(kField);
    s.kind = ConstantSlot::ResolvedField;
    s.is_static = 0;
    s.cls = raw_cls;
    s.slot = field_slot(*vm, raw_cls, "key", "I");
  }

  // Elements: a key value, or -1 for null.
  ObjId array_of(const std::vector<int>& keys) {
    ObjId a = alloc_array(*vm, cls("[Lix/Raw;"), keys.size());
    vm->pinned.push_back(a);
    for (size_t k = 0; k < keys.size(); ++k) {
      if (keys[k] < 0) continue;
      ObjId o = alloc_object(*vm, raw_cls);
      set_field(*vm, o, field_slot(*vm, raw_cls, "key", "I"), Value::make_int(keys[k]));
      heap_entry(vm->heap, a).data.elements<ObjId>()[k] = o;
    }
    return a;
  }

  // Runs the one instruction at pc 0; answers "index local, pc, stack".
  std::string scan(ObjId array, int32_t start, int32_t key, uint8_t flags, uint16_t field = kField) {
    FastScanEntry e;
    e.pc = 0;
    e.found_pc = kFound;
    e.exhausted_pc = kExhausted;
    e.array_local = 0;
    e.index_local = 1;
    e.key_local = 2;
    e.field_index = field;
    e.replaced_opcode = 0x2A;  // aload_0
    e.flags = flags;
    Bytes code(24, 0x00);
    code[0] = 0xFE;
    std::vector<Frame> frames;
    frames.push_back(make_frame(raw(code, 4, {}, {e}), {}));
    Frame& f = frames.back();
    f.locals[0] = Value::make_ref(array);
    f.locals[1] = Value::make_int(start);
    f.locals[2] = Value::make_int(key);
    uint32_t budget = 1;
    if (interpret(*vm, 0, frames, budget) != SliceEnd::Paused) return "not paused";
    const Frame& g = frames.back();
    std::string stack = g.stack.empty() ? "empty" : g.stack[0].ref == array ? "array" : stack_text(g);
    return value_text(g.locals[1]) + ", pc " + std::to_string(g.pc) + ", " + stack;
  }

  uint32_t raw_cls = 0;
};

TEST_F(Fastscan, RunsTheSearchInOneStepOrFallsBackToTheReplacedLoad) {
  ObjId with_null = array_of({1, -1, 7});
  EXPECT_EQ(scan(with_null, 0, 7, 1), "Int(2), pc 10, empty") << "nulls passed over";
  EXPECT_EQ(scan(with_null, 0, 7, 0), "Int(1), pc 1, array") << "a null ends the fast path";
  EXPECT_EQ(scan(with_null, 3, 7, 1), "Int(3), pc 1, array") << "start at the length";
  EXPECT_EQ(scan(with_null, 0, 9, 1), "Int(3), pc 20, empty") << "exhausted";
  EXPECT_EQ(scan(with_null, -1, 7, 1), "Int(-1), pc 1, array") << "negative start";
  EXPECT_EQ(scan(with_null, 0, 7, 1, 2), "Int(0), pc 1, array") << "field not resolved yet";
  EXPECT_EQ(scan(array_of({4, 5}), 1, 5, 0), "Int(1), pc 10, empty") << "starts at the index local";
}

TEST_F(Fastscan, ALoadAndTheGetfieldOfItsObjectCostOneUnitEach) {
  // 0: aload_0 | 1: getfield key | 4: aload_0 | 5: getfield key | 8: iadd | 9: pop | 10: return;
  // 11: the handler of everything from 0 to 11, a goto to itself.
  prove_raw = true;
  // The proof reads the field's type from the class file: take its own reference to `key`.
  const ClassFile& cf = *vm->classes[raw_cls].class_file;
  uint16_t k = 0;
  for (size_t i = 1; i < cf.constant_pool.size() && !k; ++i) {
    const Constant& c = cf.constant_pool[i];
    if (c.kind == ConstantKind::Fieldref && cf.constant_pool[cf.constant_pool[c.b].a].utf8->text == "key") k = uint16_t(i);
  }
  ASSERT_NE(k, 0);
  ASSERT_LT(k, 256);
  vm->classes[raw_cls].constants.at(k) = vm->classes[raw_cls].constants.at(kField);
  const auto kb = uint8_t(k);
  const Bytes code = {0x2A, 0xB4, 0x00, kb, 0x2A, 0xB4, 0x00, kb, 0x60, 0x57, 0xB1, 0xA7, 0x00, 0x00};
  const MethodRef m = raw(code, 1, {ExceptionEntry{0, 11, 11, 0}}, {}, "(Lix/Raw;)V");
  ASSERT_FALSE(m->code->proven_depths.empty()) << "runs on the proven handlers";
  ObjId object = alloc_object(*vm, raw_cls);
  vm->pinned.push_back(object);
  set_field(*vm, object, field_slot(*vm, raw_cls, "key", "I"), Value::make_int(21));
  struct Case {
    uint32_t budget;
    size_t pc;
    const char* stack;
  };
  const std::string ref = value_text(Value::make_ref(object));
  for (const Case& c : std::initializer_list<Case>{{1, 1, "object"}, {2, 4, "Int(21)"}, {3, 5, "Int(21) object"},
                                                   {4, 8, "Int(21) Int(21)"}, {5, 9, "Int(42)"}}) {
    SCOPED_TRACE("budget " + std::to_string(c.budget));
    std::vector<Frame> frames;
    const Value arg[] = {Value::make_ref(object)};
    frames.push_back(make_frame(m, arg));
    uint32_t budget = c.budget;
    ASSERT_EQ(interpret(*vm, 0, frames, budget), SliceEnd::Paused);
    EXPECT_EQ(frames.back().pc, c.pc);
    std::string stack = stack_text(frames.back());
    for (size_t at; (at = stack.find(ref)) != std::string::npos;) stack.replace(at, ref.size(), "object");
    EXPECT_EQ(stack, c.stack);
    EXPECT_EQ(budget, 0u);
  }
  {
    SCOPED_TRACE("a slice that ends between them goes on at the getfield");
    std::vector<Frame> frames;
    const Value arg[] = {Value::make_ref(object)};
    frames.push_back(make_frame(m, arg));
    uint32_t budget = 1;
    interpret(*vm, 0, frames, budget);
    budget = 1;
    ASSERT_EQ(interpret(*vm, 0, frames, budget), SliceEnd::Paused);
    EXPECT_EQ(frames.back().pc, 4u);
    EXPECT_EQ(stack_text(frames.back()), "Int(21)");
  }
  {
    SCOPED_TRACE("a null object: the getfield throws at its own pc");
    std::vector<Frame> frames;
    const Value arg[] = {Value::make_ref(0)};
    frames.push_back(make_frame(m, arg));
    uint32_t budget = 3;
    ASSERT_EQ(interpret(*vm, 0, frames, budget), SliceEnd::Paused);
    ASSERT_EQ(frames.back().pc, 11u);
    ASSERT_EQ(frames.back().stack.size(), 1u);
    EXPECT_EQ(*vm->classes[heap_entry(vm->heap, frames.back().stack[0].ref).cls].name,
              "java/lang/NullPointerException");
  }
}

// ---- Compiled fixture classes.

TEST_F(Interp, JavaArithmeticWrapsAndSaturatesAtTheEdges) {
  // Loading proves nothing; the first run proves the method and runs it on proven handlers.
  const MethodRef run = method("ix/Arith", "run", "()V");
  ASSERT_TRUE(run);
  EXPECT_FALSE(run->code->proof_tried);
  run_to_end(run);
  EXPECT_TRUE(run->code->proof_tried);
  EXPECT_FALSE(run->code->proven_depths.empty());
  EXPECT_EQ(elements(static_field("ix/Arith", "ints", "[I")),
            (std::vector<std::string>{"Int(-2147483648)", "Int(0)", "Int(1)", "Int(-1)", "Int(2)", "Int(15)",
                                      "Int(-4)", "Int(0)", "Int(2147483647)", "Int(-2147483648)", "Int(-1)",
                                      "Int(-56)", "Int(65535)", "Int(-25536)", "Int(-2)", "Int(8)",
                                      "Int(2147483647)", "Int(2147483647)"}));
  EXPECT_EQ(elements(static_field("ix/Arith", "longs", "[J")),
            (std::vector<std::string>{"Long(-9223372036854775808)", "Long(0)", "Long(2)", "Long(9223372036854775807)",
                                      "Long(-9223372036854775808)", "Long(0)", "Long(9223372036854775807)",
                                      "Long(-15032385536)"}));
  EXPECT_EQ(elements(static_field("ix/Arith", "doubles", "[D")),
            (std::vector<std::string>{"Double(1.5)", "Double(-1.5)", "Double(1.5)", "Double(7.5)"}));
  EXPECT_EQ(text(static_field("ix/Arith", "divideByZero", "Ljava/lang/String;")), "/ by zero");
  EXPECT_EQ(text(static_field("ix/Arith", "longDivideByZero", "Ljava/lang/String;")), "/ by zero");
}

TEST_F(Interp, JavaLoopsSwitchesArraysAndConstants) {
  run_to_end(method("ix/Flow", "run", "(I)V"), {Value::make_int(20'000)});
  int64_t want = 0;
  for (int i = 0; i < 20'000; ++i) want = int64_t(uint64_t(want) * 31 + uint64_t(i));
  EXPECT_EQ(value_text(static_field("ix/Flow", "checksum", "J")), value_text(Value::make_long(want)));
  EXPECT_EQ(elements(static_field("ix/Flow", "results", "[I")),
            (std::vector<std::string>{"Int(-1)", "Int(50)", "Int(60)", "Int(70)", "Int(-1)", "Int(1)", "Int(2)",
                                      "Int(3)", "Int(4)", "Int(0)", "Int(0)"}));
  EXPECT_EQ(value_text(static_field("ix/Flow", "gridSum", "I")), "Int(138)");
  EXPECT_EQ(value_text(static_field("ix/Flow", "sameLiteral", "Z")), "Int(1)") << "ldc interns each String once";
  EXPECT_EQ(static_field("ix/Flow", "mirror", "Ljava/lang/Object;").ref, class_mirror(*vm, cls("ix/Flow")));
}

TEST_F(Interp, JavaObjectsCallsInitialisationAndCaughtExceptions) {
  run_to_end(method("ix/Shapes", "run", "()V"));
  EXPECT_EQ(vm->classes[cls("ix/Shapes")].init_state, ClassInitState::Initialised);
  EXPECT_EQ(value_text(static_field("ix/Shapes", "initialised", "I")), "Int(1)") << "<clinit> ran once";
  // 9 + 10 + 16; Square.twice is 2 * 9 + 1 through super; Strip.twice is 2 * 10.
  EXPECT_EQ(elements(static_field("ix/Shapes", "results", "[I")),
            (std::vector<std::string>{"Int(35)", "Int(19)", "Int(20)", "Int(0)", "Int(1)", "Int(3)"}));
  EXPECT_EQ(texts(static_field("ix/Shapes", "messages", "[Ljava/lang/String;")),
            (std::vector<std::string>{"ix.Ball cannot be cast to ix.Enemy", "ix.Ball", "3", "-5",
                                      "no message", "rethrown"}));
  for (const auto& [object, monitor] : vm->monitors) EXPECT_FALSE(monitor.owner) << "monitor of " << object << " left";
}

// Calls of leaves from proven code run without a frame when the slice has the budget for the
// whole leaf, and with one otherwise: the results, and the units the run costs, are the same
// for slices of any size.
TEST_F(Interp, LeavesCostTheBudgetTheyDidWithOrWithoutAFrame) {
  std::optional<std::string> first;
  std::optional<uint64_t> first_units;
  for (uint32_t slice : {1u, 2u, 3u, 5u, 8u, 13u, 21u, kSliceBudget}) {
    SCOPED_TRACE("slices of " + std::to_string(slice));
    vm = test::fixture_machine("interp");
    ASSERT_TRUE(vm);
    vm->threads.emplace_back();
    std::vector<Frame> frames;
    frames.push_back(make_frame(method("ix/Leaves", "run", "()V"), {}));
    uint64_t units = 0;
    for (int n = 0; n < 1'000'000 && !frames.empty(); ++n) {
      uint32_t budget = slice;
      const SliceEnd end = interpret(*vm, 0, frames, budget);
      ASSERT_NE(end, SliceEnd::Blocked);
      units += slice - budget;
      if (end == SliceEnd::Finished) break;
    }
    ASSERT_TRUE(frames.empty());
    EXPECT_EQ(vm->log, "");
    const std::string got = value_text(static_field("ix/Leaves", "result", "I")) + " " +
                            value_text(static_field("ix/Leaves", "wide", "J")) + " " +
                            value_text(static_field("ix/Leaves", "calls", "I"));
    if (!first) {
      first = got;
      first_units = units;
    }
    EXPECT_EQ(got, *first);
    EXPECT_EQ(units, *first_units);
  }
  EXPECT_TRUE(first->ends_with(" Int(60)")) << *first;
  // Which methods are leaves, where the proof has run (VQX_NO_PROOF leaves none).
  for (const auto& [cls_name, name, descriptor, leaf] :
       std::vector<std::tuple<std::string, std::string, std::string, bool>>{
           {"ix/Leaves", "twice", "(I)I", true},           {"ix/Leaves", "mix", "(II)I", true},
           {"ix/Leaves", "spread", "(I)J", true},          {"ix/Leaves", "nothing", "()V", true},
           {"ix/Leaves", "add", "(I)I", true},             {"ix/Leaves$Up", "step", "(I)I", true},
           {"ix/Leaves$Mix", "step", "(I)I", true},        {"ix/Leaves", "counted", "(I)I", false},
           {"ix/Leaves", "run", "()V", false}}) {
    MethodRef m = method(cls_name, name, descriptor);
    ASSERT_TRUE(m);
    const bool proven = m->code && !m->code->proven_depths.empty();
    EXPECT_EQ(m->run.leaf != 0, leaf && proven) << cls_name << "." << name;
  }
}

}  // namespace
}  // namespace kv
