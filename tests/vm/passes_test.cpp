// The load-time passes: fastscan and constant folding seen in methods after loading (the
// pseudo-opcodes 0xFB-0xFE) and, byte by byte, where they must leave code alone; the fastscan
// instruction's fast path and its way back to the loop; the memo pass's choice of methods and
// its cache, whose results must never go stale when arguments or the fields read change.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "run_support.h"
#include "vm/disasm.h"
#include "vm/gc.h"
#include "vm/interp.h"
#include "vm/invoke.h"
#include "vm/memo.h"
#include "vm/objects.h"
#include "vm/opcodes.h"
#include "vm/passes.h"
#include "vm/switches.h"

namespace kv {
namespace {

using test::Bytes;

// A missing jar gives nullptr instead of a machine, so each caller has to check the result before
// using it.
std::unique_ptr<Vm> passes_machine(const std::string& jar) {
  if (!std::ifstream(test::fixtures_dir() + "/" + jar + ".jar")) return nullptr;
  return test::fixture_machine(jar);
}

const MethodInfo& method(Vm& vm, const std::string& cls, const std::string& name, const std::string& descriptor) {
  uint32_t c = test::class_index(vm, cls);
  MethodRef m = find_method(vm, c, member_id(vm, name, descriptor));
  if (!m) ADD_FAILURE() << "no method " << cls << "." << name << descriptor;
  static MethodInfo none;
  return m ? *m : none;
}

// The method's code as its class file holds it, before any pass.
Code original_code(Vm& vm, const std::string& cls, const std::string& name, const std::string& descriptor) {
  const ClassFile& cf = *vm.classes[test::class_index(vm, cls)].class_file;
  const Member* m = find_declared_method(cf, name, descriptor);
  // EXPECT does not stop the function, so the return below tests the same condition again and
  // falls back to empty code. The result is a copy, which a test may change without touching the
  // loaded class.
  EXPECT_TRUE(m && m->code);
  return m && m->code ? *m->code : Code{};
}

// ---- Fastscan, in both loop shapes.

struct Compiler {
  // The jar's name without its extension; passes_machine appends ".jar".
  const char* jar;
  const char* loop_test;  // the branch that closes the loop
};
// The two shapes differ in where the length test stands: if_icmpge leaves the loop from a test at
// the top, while if_icmplt jumps back from a test at the bottom. The pass has to recognise both.
constexpr Compiler kCompilers[] = {{"passes", "if_icmpge"}, {"passes_ecj", "if_icmplt"}};

TEST(FastscanPass, SearchLoopsOfBothCompilersAreRewrittenAndNearMissesAreNot) {
  if (no_fastscan_switch()) GTEST_SKIP() << "VQX_NO_FASTSCAN is set";
  struct Case {
    const char* name;
    const char* descriptor;
    bool rewritten;
    // Expected FastScanEntry flags: 1 for the form that checks elements for null, 0 for the plain
    // one. The value is not compared when rewritten is false.
    uint8_t flags;
  };
  // The last three rows are loops close to the recognised one but with a difference that has to
  // keep them out of the pass, so they guard against a matcher that is too generous.
  constexpr Case kCases[] = {
      {"find", "([Lpx/Item;I)I", true, 0},
      {"findSkippingNulls", "([Lpx/Item;I)I", true, 1},
      {"findFrom", "([Lpx/Item;II)I", true, 0},
      {"keyFromField", "([Lpx/Item;)I", false, 0},
      {"stepTwo", "([Lpx/Item;I)I", false, 0},
      {"boundFromLocal", "([Lpx/Item;II)I", false, 0},
  };
  for (const Compiler& compiler : kCompilers) {
    SCOPED_TRACE(compiler.jar);
    auto vm = passes_machine(compiler.jar);
    if (!vm) {
      // A missing jar is a failure, but the loop goes on, so the other compiler's shape is still
      // tested.
      ADD_FAILURE_AT(__FILE__, __LINE__) << compiler.jar << ".jar missing";
      continue;
    }
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.name);
      const MethodInfo& m = method(*vm, "px/Search", c.name, c.descriptor);
      ASSERT_TRUE(m.code);
      const ClassFile& cf = *vm->classes[m.cls].class_file;
      std::string listing = disassemble(*m.code, &cf.constant_pool);
      if (!c.rewritten) {
        EXPECT_TRUE(m.code->fastscan.empty()) << listing;
        EXPECT_EQ(listing.find("fastscan"), std::string::npos) << listing;
        continue;
      }
      // This has to be an ASSERT, since the next line indexes the first entry.
      ASSERT_EQ(m.code->fastscan.size(), 1u) << listing;
      const FastScanEntry& e = m.code->fastscan[0];
      EXPECT_EQ(m.code->code[e.pc], 0xFE);
      EXPECT_EQ(e.flags, c.flags);
      // The array is the first argument in the three rewritten methods, and it sits in local 0, so
      // they have no receiver.
      EXPECT_EQ(e.array_local, 0);
      // The loop test must still be in the listing, because the rewritten method keeps its whole
      // loop to fall back on.
      EXPECT_NE(listing.find(compiler.loop_test), std::string::npos) << listing;
      // The replaced opcode is recorded and the bytes after it are the loop as written.
      Code before = original_code(*vm, "px/Search", c.name, c.descriptor);
      EXPECT_EQ(before.code[e.pc], e.replaced_opcode);
      Bytes after = m.code->code;
      // Putting the one recorded opcode back must restore the method exactly, which proves that
      // the pass changed a single byte and moved nothing.
      after[e.pc] = e.replaced_opcode;
      EXPECT_EQ(after, before.code);
    }
  }
}

// One byte changed in a recognised loop makes it a loop the pass must leave alone.
TEST(FastscanPass, LoopsThatDifferInOneByteAreLeftAlone) {
  if (no_fastscan_switch()) GTEST_SKIP() << "VQX_NO_FASTSCAN is set";
  auto vm = passes_machine("passes");
  ASSERT_TRUE(vm);
  struct Case {
    const char* name;
    const char* method;
    std::function<void(Bytes&)> change;
  };
  // Steps from instruction to instruction instead of searching bytes, so an operand that happens
  // to equal the opcode is not taken for it. It answers the first match, or 0 after recording a
  // failure. It can walk class file code only: the length is dereferenced unchecked.
  auto find_op = [](const Bytes& code, uint8_t op) {
    for (size_t pc = 0; pc < code.size();) {
      if (code[pc] == op) return pc;
      pc += *class_instruction_length(code, pc);
    }
    ADD_FAILURE() << "no opcode " << int(op);
    return size_t{0};
  };
  // Every change keeps the instruction lengths, so the rest of the loop still lines up and the
  // altered byte is the sole reason to refuse it. In the last case arraylength (0xBE) is one byte
  // long, so the offset + 1 is the opcode of the compare that follows; ifge then tests one value
  // instead of two.
  const std::vector<Case> cases = {
      {"null test to another target", "findSkippingNulls",
       [&](Bytes& c) { size_t at = find_op(c, 0xC6); c[at + 2] = uint8_t(c[at + 2] - 1); }},
      {"iinc by 2", "find", [&](Bytes& c) { c[find_op(c, 0x84) + 2] = 2; }},
      {"if_icmpeq for if_icmpne", "find", [&](Bytes& c) { c[find_op(c, 0xA0)] = 0x9F; }},
      {"getstatic for getfield", "find", [&](Bytes& c) { c[find_op(c, 0xB4)] = 0xB2; }},
      {"ifge for the loop test", "find", [&](Bytes& c) { c[find_op(c, 0xBE) + 1] = 0x9C; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Code code = original_code(*vm, "px/Search", c.method, "([Lpx/Item;I)I");
    // The control copy goes through the pass unaltered. Without it, a pass that recognised nothing
    // would also satisfy the checks below.
    Code unchanged = code;
    fastscan_pass(unchanged);
    ASSERT_EQ(unchanged.fastscan.size(), 1u) << "the unchanged loop is recognised";
    c.change(code.code);
    // Taken after the change and before the pass, so the last check compares against the altered
    // loop and not the original one.
    Bytes bytes = code.code;
    fastscan_pass(code);
    EXPECT_TRUE(code.fastscan.empty());
    EXPECT_EQ(code.code, bytes);
  }
}

TEST(FastscanPass, CodeThatCannotBeWalkedIsLeftAlone) {
  Code code;
  code.code = {0x2A, 0x1C, 0x32, 0xFE};  // aload_0 iload_2 aaload, then a byte no class file holds
  Code copy = code;
  // The walk fails at the last byte, after three valid instructions, and the code must come out
  // with nothing half rewritten.
  fastscan_pass(copy);
  EXPECT_EQ(copy.code, code.code);
  EXPECT_TRUE(copy.fastscan.empty());
}

// The fast path of 0xFE over Items made by hand: where it finds, where it gives up and hands
// the loop back to its own bytecode, and what it leaves in the index local.
class FastscanRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip or a failed assertion in SetUp also keeps the test body from running, so the tests
    // may use vm without checking it.
    if (no_fastscan_switch()) GTEST_SKIP() << "VQX_NO_FASTSCAN is set";
    vm = passes_machine("passes");
    ASSERT_TRUE(vm);
    item = test::class_index(*vm, "px/Item");
    items = test::class_index(*vm, "[Lpx/Item;");
    id_slot = field_slot(*vm, item, "id", "I");
  }

  // Builds an Item array in which a number becomes an object with that id and nullopt leaves the
  // element null: {1, nullopt, 7} gives an object, a null and an object.
  ObjId array(std::vector<std::optional<int32_t>> ids) {
    ObjId a = alloc_array(*vm, items, ids.size());
    // Pinned before the items are allocated, because until a test puts the array into a frame
    // nothing but this local refers to it.
    vm->pinned.push_back(a);
    for (size_t i = 0; i < ids.size(); ++i) {
      if (!ids[i]) continue;
      ObjId o = alloc_object(*vm, item);
      set_field(*vm, o, id_slot, Value::make_int(*ids[i]));
      // The array's storage is looked up again after each allocation, so no pointer into the heap
      // is held across alloc_object.
      heap_entry(vm->heap, a).data.elements<ObjId>()[i] = o;
    }
    return a;
  }

  // A frame of the method standing on its 0xFE with the loop's locals set; the field is
  // resolved as the loop's own getfield would have done.
  Frame at_fastscan(const char* name, ObjId a, int32_t start, int32_t key, bool resolve = true) {
    MethodRef m = find_method(*vm, test::class_index(*vm, "px/Search"), member_id(*vm, name, "([Lpx/Item;I)I"));
    // at(0) throws if the pass did not rewrite the method, so a missing entry ends the test here
    // and not with a bad read.
    const FastScanEntry& e = m->code->fastscan.at(0);
    if (resolve) {
      std::vector<Frame> none;
      ObjId thrown = 0;
      EXPECT_TRUE(resolve_field_ref(*vm, none, m->cls, e.field_index, &thrown));
    }
    // The two arguments fill locals 0 and 1, the array and the key. The frame then skips the code
    // before the loop, which is why the index local has to be set by hand afterwards.
    Frame f = make_frame(m, std::vector<Value>{Value::make_ref(a), Value::make_int(key)});
    f.pc = e.pc;
    f.locals.at(e.index_local) = Value::make_int(start);
    return f;
  }

  std::unique_ptr<Vm> vm;
  uint32_t item = 0, items = 0;
  size_t id_slot = 0;
};

TEST_F(FastscanRun, FindsTheElementAndGoesOnAtTheFoundPc) {
  Frame f = at_fastscan("find", array({{4}, {8}, {15}}), 0, 15);
  // The entry is copied, so the checks do not depend on the frame that drop_frame ends.
  const FastScanEntry e = f.code->fastscan[0];
  ASSERT_TRUE(fastscan_execute(*vm, f));
  EXPECT_EQ(f.pc, size_t(e.found_pc));
  EXPECT_EQ(value_text(f.locals[e.index_local]), "Int(2)");
  // The fast path jumps straight to the found position, so nothing the loop would have pushed may
  // be left on the stack.
  EXPECT_TRUE(f.stack.empty());
  drop_frame(f);
}

// Starting at index 1 in {4, 8} with key 99, the scan looks at 8, finds no match and stops with
// the index at 2, the value the loop itself would have left there.
TEST_F(FastscanRun, AnExhaustedArrayLeavesTheLengthAndGoesToTheExit) {
  Frame f = at_fastscan("find", array({{4}, {8}}), 1, 99);
  const FastScanEntry e = f.code->fastscan[0];
  ASSERT_TRUE(fastscan_execute(*vm, f));
  EXPECT_EQ(f.pc, size_t(e.exhausted_pc));
  EXPECT_EQ(value_text(f.locals[e.index_local]), "Int(2)");
  drop_frame(f);
}

TEST_F(FastscanRun, AStartAtTheLengthOrAnUnresolvedFieldRunsTheReplacedAload) {
  ObjId a = array({{4}, {8}});
  // The unresolved case has to come first: resolving the field changes the machine that both
  // rounds share, so in the other order it would already be resolved. Key 8 is present at index 1,
  // yet the unresolved round must not find it and leaves the index at 0.
  for (bool resolved : {false, true}) {
    SCOPED_TRACE(resolved ? "start at the length" : "field not resolved yet");
    Frame f = at_fastscan("find", a, resolved ? 2 : 0, 8, resolved);
    const FastScanEntry e = f.code->fastscan[0];
    ASSERT_TRUE(fastscan_execute(*vm, f));
    // The replaced instruction is either aload with an operand (0x19, two bytes) or a one-byte
    // aload_n, so the pc moves on by 2 or 1. Execution then continues inside the original loop
    // with the array on the stack.
    EXPECT_EQ(f.pc, e.pc + (e.replaced_opcode == 0x19 ? 2 : 1));
    ASSERT_EQ(f.stack.size(), 1u);
    EXPECT_EQ(f.stack[0].ref, a);
    EXPECT_EQ(value_text(f.locals[e.index_local]), resolved ? "Int(2)" : "Int(0)");
    drop_frame(f);
  }
}

TEST_F(FastscanRun, NullElementsArePassedOverOnlyByTheNullCheckingForm) {
  // With key 7, the null at index 1 lies between the start and the match at index 2, so both forms
  // meet it before they can succeed.
  ObjId a = array({{1}, std::nullopt, {7}});
  {
    SCOPED_TRACE("null-checking form");
    Frame f = at_fastscan("findSkippingNulls", a, 0, 7);
    const FastScanEntry e = f.code->fastscan[0];
    ASSERT_TRUE(fastscan_execute(*vm, f));
    EXPECT_EQ(f.pc, size_t(e.found_pc));
    EXPECT_EQ(value_text(f.locals[e.index_local]), "Int(2)");
    drop_frame(f);
  }
  {
    SCOPED_TRACE("plain form: stops at the null and lets the loop throw");
    Frame f = at_fastscan("find", a, 0, 7);
    const FastScanEntry e = f.code->fastscan[0];
    ASSERT_TRUE(fastscan_execute(*vm, f));
    EXPECT_EQ(f.pc, e.pc + (e.replaced_opcode == 0x19 ? 2 : 1));
    // The index must stand on the null element, so that the loop's own bytecode loads it and
    // throws from the right place with the right locals.
    EXPECT_EQ(value_text(f.locals[e.index_local]), "Int(1)");
    drop_frame(f);
  }
}

TEST(FastscanPass, AFastscanByteWithoutItsEntryThrowsVerifyError) {
  auto vm = test::classlib_machine();
  ASSERT_TRUE(vm);
  size_t t = spawn_thread(*vm, 0, "t");
  std::vector<Frame> frames;
  // The method is made from raw bytes, 0xFE and then return (0xB1), so no pass has recorded an
  // entry for its fastscan opcode.
  frames.push_back(make_frame(test::raw_method(*vm, test::class_index(*vm, "java/lang/Object"), {0xFE, 0xB1}), {}));
  uint32_t budget = 10;
  interpret(*vm, t, frames, budget);
  // An empty frame list shows that the error unwound the only frame instead of letting it run on
  // to the return.
  EXPECT_TRUE(frames.empty());
  EXPECT_NE(take_log_text(*vm).find("java.lang.VerifyError: opcode 0xfe"), std::string::npos);
}

// ---- Constant folding.

TEST(Constfold, RunsOfConstantsInALoadedClassBecomeOnePushAndStillComputeTheSame) {
  if (no_constfold_switch()) GTEST_SKIP() << "VQX_NO_CONSTFOLD is set";
  auto vm = test::fixture_machine("folds");
  ASSERT_TRUE(vm);
  struct Case {
    const char* name;
    Bytes want;
  };
  // A folded run starts with the pseudo-opcode, then the run's length, then the value: one byte
  // for 0xFB, two for 0xFC, four for 0xFD. What is left of the run keeps its old bytes, which are
  // skipped. In "hour", 0x0036EE80 is 3600000 and 03 E8 68 is such a remainder, making 9 bytes in
  // all. Division by zero stays so that it still throws at run time, and "minusOne" has 2 bytes
  // where the shortest form needs 3.
  const Case kCases[] = {
      {"hour", {0xFD, 9, 0x00, 0x36, 0xEE, 0x80, 0x03, 0xE8, 0x68, 0xAC}},
      {"three", {0xFB, 3, 3, 0xAC}},
      {"sixHundred", {0xFC, 5, 0x02, 0x58, 0x68, 0xAC}},
      {"five", {0x08, 0xAC}},
      {"divideByZero", {0x04, 0x03, 0x6C, 0xAC}},
      {"minusOne", {0x04, 0x74, 0xAC}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const MethodInfo& m = method(*vm, "fd/Folds", c.name, "()I");
    ASSERT_TRUE(m.code);
    EXPECT_EQ(m.code->code, c.want) << disassemble(*m.code, nullptr);
  }
  const MethodInfo& edges = method(*vm, "fd/Folds", "edges", "()I");
  ASSERT_TRUE(edges.code);
  // Only the head of the method is compared: a 7-byte run whose value is 0x40000000, or
  // 1073741824. What follows in the method is not checked here.
  EXPECT_EQ(Bytes(edges.code->code.begin(), edges.code->code.begin() + 6), (Bytes{0xFD, 7, 0x40, 0, 0, 0}));
}

// Byte-level cases: the code as given (with its handler offsets) and the code after the pass.
TEST(Constfold, BranchTargetsLengthsAndConstantKindsDecideWhatIsFolded) {
  if (no_constfold_switch()) GTEST_SKIP() << "VQX_NO_CONSTFOLD is set";
  // A hand-made pool with an Integer at 1 and a Float at 2, the two entries that the ldc
  // instructions below refer to.
  ClassFile cf;
  cf.constant_pool.resize(4);
  cf.constant_pool[1].kind = ConstantKind::Integer;
  cf.constant_pool[1].number = 100000;
  cf.constant_pool[2].kind = ConstantKind::Float;
  struct Case {
    const char* name;
    Bytes code;
    std::vector<uint16_t> handlers;
    Bytes want;
  };
  // In each row the expected code is as long as the input, because folding works in place; branch
  // and handler offsets therefore stay valid. In the first row, the final iadd stays since one of
  // its operands comes from before the branch target. In the third, 200 narrows to -56 as a byte
  // and negates to 56, which is 0x38.
  const Case kCases[] = {
      {"a goto into the middle cuts the run",
       // 0: goto 5 | 3: iconst_1 iconst_2 | 5: iconst_3 iconst_4 iadd | 8: iadd ireturn
       {0xA7, 0x00, 0x05, 0x04, 0x05, 0x06, 0x07, 0x60, 0x60, 0xAC},
       {},
       // before the target only two lone constants; from it on iconst_3 iconst_4 iadd = 7
       {0xA7, 0x00, 0x05, 0x04, 0x05, 0xFB, 3, 7, 0x60, 0xAC}},
      {"an exception handler cuts the run too",
       {0x04, 0x05, 0x60, 0x06, 0x07, 0x60, 0x60, 0xAC},
       {3},
       {0xFB, 3, 3, 0xFB, 3, 7, 0x60, 0xAC}},
      {"conversions and negation count",
       // sipush 200; i2b; ineg = 56
       {0x11, 0x00, 0xC8, 0x91, 0x74, 0xAC},
       {},
       {0xFC, 5, 0x00, 0x38, 0x74, 0xAC}},
      {"i2c of -1 is 65535 and needs four bytes more",
       // iconst_m1 i2c iconst_1 iadd iconst_0 iadd = 65536: 6 bytes
       {0x02, 0x92, 0x04, 0x60, 0x03, 0x60, 0xAC},
       {},
       {0xFD, 6, 0x00, 0x01, 0x00, 0x00, 0xAC}},
      {"shift counts are masked",
       // iconst_1 bipush 33 ishl = 2
       {0x04, 0x10, 0x21, 0x78, 0xAC},
       {},
       {0xFC, 4, 0x00, 0x02, 0xAC}},
      {"an Integer from the pool folds, a Float does not",
       // ldc #1 iconst_4 idiv = 25000 | ldc #2 iconst_1 iadd
       {0x12, 0x01, 0x07, 0x6C, 0x12, 0x02, 0x04, 0x60, 0xAC},
       {},
       {0xFC, 4, 0x61, 0xA8, 0x12, 0x02, 0x04, 0x60, 0xAC}},
      {"irem by -1 gives 0 and folds",
       {0x08, 0x02, 0x70, 0xAC},
       {},
       {0xFB, 3, 0, 0xAC}},
      {"a value too wide for its run stays",
       // ldc #1 ineg = -100000, 3 bytes: no pseudo-instruction carries it in 3
       {0x12, 0x01, 0x74, 0xAC},
       {},
       {0x12, 0x01, 0x74, 0xAC}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Code code;
    code.code = c.code;
    // Only the handler offset h matters to these cases; the protected range 0 to 1 is filler.
    for (uint16_t h : c.handlers) code.exception_table.push_back({0, 1, h, 0});
    // The pass takes the code it rewrites and, separately, the bytes as they were before; here the
    // two start out equal.
    constfold_pass(code, c.code, cf);
    EXPECT_EQ(code.code, c.want) << disassemble(code, nullptr);
  }
}

TEST(Constfold, RunsOverTwoHundredFiftyFiveBytesAndNegativeTargetsAreLeftAlone) {
  ClassFile cf;
  Bytes longer;
  longer.push_back(0x04);                                           // iconst_1
  // Each round adds two bytes to the first one, so the run is 1 + 2 * 128 = 257 bytes long, more
  // than the single length byte of a pseudo-instruction can hold.
  for (int i = 0; i < 128; ++i) longer.insert(longer.end(), {0x04, 0x60});  // iconst_1 iadd
  longer.push_back(0xAC);  // 257 bytes of one run
  Code code;
  code.code = longer;
  constfold_pass(code, longer, cf);
  EXPECT_EQ(code.code, longer);

  // The first three bytes add 1 and 2, a run that would fold on its own. The goto at offset 3
  // leads to 3 - 256 = -253, outside the code, and that alone must make the pass leave the method
  // as it is.
  Bytes backwards = {0x04, 0x05, 0x60, 0xA7, 0xFF, 0x00, 0xAC};  // goto -256: a negative target
  code.code = backwards;
  constfold_pass(code, backwards, cf);
  EXPECT_EQ(code.code, backwards);
}

// ---- Memo.

class Memo : public ::testing::Test {
 protected:
  void SetUp() override {
    if (EngineSwitches::no_memo()) GTEST_SKIP() << "VQX_NO_MEMO is set";
    vm = passes_machine("passes");
    ASSERT_TRUE(vm);
    labels = test::class_index(*vm, "px/Labels");
    probe = test::class_index(*vm, "px/Probe");
  }

  MemoTable& table(const char* name, const char* descriptor) {
    // Keeps the returned reference valid when the method has no memo table; the failure is
    // recorded by the check below.
    static MemoTable none;
    MethodRef m = find_method(*vm, labels, member_id(*vm, name, descriptor));
    EXPECT_TRUE(m && m->memo) << name;
    return m && m->memo ? *m->memo : none;
  }

  // Runs px/Probe.<name> on a thread of its own to its end; answers the instructions it took.
  uint32_t run(const char* name, const char* descriptor, std::vector<Value> args) {
    MethodRef m = find_method(*vm, probe, member_id(*vm, name, descriptor));
    EXPECT_TRUE(m);
    size_t t = spawn_thread(*vm, 0, "probe");
    std::vector<Frame> frames;
    frames.push_back(make_frame(m, args));
    uint32_t used = 0;
    // A bound on the slices, so a probe that never finishes fails the check after the loop instead
    // of hanging the test.
    for (int slices = 0; slices < 1000 && !frames.empty(); ++slices) {
      uint32_t budget = kSliceBudget;
      interpret(*vm, t, frames, budget);
      // The interpreter counts the budget down, so what is missing from it is the number of
      // instructions run. The tests tell a cache hit from a real call by this count.
      used += kSliceBudget - budget;
    }
    EXPECT_TRUE(frames.empty());
    end_thread(*vm, t);
    return used;
  }

  // The probes store their result in this static field, which is how a test gets at the string
  // after the thread has ended.
  ObjId last() { return test::static_value(*vm, "px/Probe", "last", "Ljava/lang/String;").ref; }
  std::string last_text() { return last() ? string_text(*vm, last()) : "null"; }

  Value& label_static(const char* name, const char* descriptor) {
    // A reference to the live slot: a test can assign through it and so change a field without
    // running any bytecode.
    return vm->classes[labels].statics[field_slot(*vm, labels, name, descriptor)];
  }
  // Fetched anew on each call, since the table field may be given another array in the meantime.
  int32_t* table_elements() { return heap_entry(vm->heap, label_static("table", "[I").ref).data.elements<int32_t>(); }

  uint32_t label(int32_t a, int32_t b) {
    return run("label", "(II)V", {Value::make_int(a), Value::make_int(b)});
  }

  std::unique_ptr<Vm> vm;
  uint32_t labels = 0, probe = 0;
};

TEST_F(Memo, OnlyStringMethodsOfSmallIntsOverOwnStaticsAreChosen) {
  struct Case {
    const char* name;
    const char* descriptor;
    bool memoised;
  };
  // The refusals have two grounds. "three", "wide" and "chars" fail by their descriptor: too many
  // arguments, a long, a result that is not a String. The last four share their descriptor with
  // "plain", which is chosen, so it must be their body that rules them out.
  constexpr Case kCases[] = {
      {"label", "(II)Ljava/lang/String;", true},
      {"plain", "(I)Ljava/lang/String;", true},
      {"noArguments", "()Ljava/lang/String;", true},
      {"code", "(I)Ljava/lang/String;", true},
      {"nothing", "(I)Ljava/lang/String;", true},
      {"three", "(III)Ljava/lang/String;", false},
      {"wide", "(J)Ljava/lang/String;", false},
      {"chars", "(I)[C", false},
      {"buffered", "(I)Ljava/lang/String;", false},
      {"counted", "(I)Ljava/lang/String;", false},
      {"locked", "(I)Ljava/lang/String;", false},
      {"storesIntoItsTable", "(I)Ljava/lang/String;", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    MethodRef m = find_method(*vm, labels, member_id(*vm, c.name, c.descriptor));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->memo != nullptr, c.memoised);
  }
  MemoTable& t = table("label", "(II)Ljava/lang/String;");
  EXPECT_EQ(t.parameters, 2);
  // table, bias and fixed, in order of first use; only the private array is read-only.
  EXPECT_EQ(t.dependencies.size(), 3u);
  // One flag per dependency, in the same order, so the 1 belongs to "fixed".
  EXPECT_EQ(t.read_only, (std::vector<uint8_t>{0, 0, 1}));
  MemoTable& lazy = table("code", "(I)Ljava/lang/String;");
  // Holds positions in the dependency list, so the 0 means that the first dependency is the lazily
  // made table.
  EXPECT_EQ(lazy.lazy, (std::vector<size_t>{0}));
}

TEST_F(Memo, NoMethodOfThePlatformPackagesIsMemoised) {
  for (const char* cls : {"java/lang/Integer", "java/lang/String", "java/lang/Character", "java/util/Vector"}) {
    // Called for its side effect, so that these classes are in vm->classes for the loop below.
    // Integer.toString(int) has just the shape the memo pass looks for, so the package rule is
    // what keeps it out.
    test::class_index(*vm, cls);
  }
  for (const ClassInfo& c : vm->classes) {
    if (!is_platform_name(*c.name)) continue;
    for (const MethodRef& m : c.methods) EXPECT_FALSE(m->memo) << *c.name << "." << *m->name << *m->descriptor;
  }
}

TEST_F(Memo, EqualArgumentsGiveTheSameStringWithoutRunningTheMethod) {
  const uint32_t first = label(1, 2);
  const ObjId s = last();
  EXPECT_EQ(last_text(), "be7");
  MemoTable& t = table("label", "(II)Ljava/lang/String;");
  EXPECT_EQ(t.generation, 1u);
  EXPECT_EQ(t.cache.size(), 1u);
  // iload_0, iload_1, the invokestatic that hits, putstatic, return.
  EXPECT_EQ(label(1, 2), 5u);
  // Compares object ids, not text: a hit has to return the very same string, as Java code can tell
  // the difference with ==.
  EXPECT_EQ(last(), s);
  EXPECT_GT(first, 5u);

  // Swapping the arguments must give a different key; if the key ignored their order, this call
  // would wrongly answer "be7".
  label(2, 1);  // another key under the same snapshot
  EXPECT_EQ(last_text(), "eb7");
  EXPECT_EQ(t.generation, 1u);
  EXPECT_EQ(t.cache.size(), 2u);
  EXPECT_EQ(label(2, 1), 5u);
}

// The changes add up: table[1] = 2 turns the first letter from b to c, and the bias of 1 then
// moves it on to d. They are written straight into the heap and the statics, so the memo can learn
// of them only by comparing its snapshot at the next call.
TEST_F(Memo, AChangedElementOrFieldIsSeenAndReplacesTheCache) {
  label(1, 2);
  MemoTable& t = table("label", "(II)Ljava/lang/String;");
  struct Change {
    const char* name;
    std::function<void()> apply;
    const char* want;
    bool recomputed;
  };
  const Change kChanges[] = {
      {"an element of the table", [&] { table_elements()[1] = 2; }, "ce7", true},
      {"the scalar bias", [&] { label_static("bias", "I") = Value::make_int(1); }, "de7", true},
      // An equal copy matches the snapshot element for element.
      {"the table replaced by an equal copy",
       [&] {
         ObjId copy = alloc_array(*vm, test::class_index(*vm, "[I"), 8);
         // The source pointers are read after the new array has been allocated, so they cannot be
         // out of date.
         std::copy(table_elements(), table_elements() + 8, heap_entry(vm->heap, copy).data.elements<int32_t>());
         label_static("table", "[I") = Value::make_ref(copy);
       },
       "de7", false},
  };
  uint32_t generation = t.generation;
  for (const Change& c : kChanges) {
    SCOPED_TRACE(c.name);
    c.apply();
    // More than 5 instructions means that the method body ran; exactly 5 is a hit.
    EXPECT_EQ(label(1, 2) > 5u, c.recomputed);
    EXPECT_EQ(last_text(), c.want);
    EXPECT_EQ(label(1, 2), 5u);  // and cached (again)
    // Still one entry after a recomputation: the new snapshot must drop strings computed from the
    // old values, not add to them.
    EXPECT_EQ(t.cache.size(), 1u);
    EXPECT_EQ(t.generation, c.recomputed ? generation + 1 : generation);
    generation = t.generation;
  }
}

TEST_F(Memo, AReadOnlyArrayNothingElseHoldsIsComparedByIdentity) {
  label(0, 0);
  MemoTable& t = table("label", "(II)Ljava/lang/String;");
  // The next lines dereference the snapshot, so its presence and size are asserted first.
  ASSERT_TRUE(t.snapshot);
  ASSERT_EQ(t.snapshot->size(), 3u);
  EXPECT_EQ((*t.snapshot)[0].kind, MemoSnapshotEntry::ArrayCopy);
  EXPECT_EQ((*t.snapshot)[1].kind, MemoSnapshotEntry::Scalar);
  EXPECT_EQ((*t.snapshot)[2].kind, MemoSnapshotEntry::Identity);
  EXPECT_EQ((*t.snapshot)[2].identity, label_static("fixed", "[I").ref);
}

TEST_F(Memo, ACallThatFindsItsLazyTableUnmadeIsNotCachedButTheNextIs) {
  // This first call builds the table as it runs, so what it depended on changed underway and
  // neither a snapshot nor a result may be kept.
  run("code", "(I)V", {Value::make_int(1)});
  EXPECT_EQ(last_text(), "u");
  MemoTable& t = table("code", "(I)Ljava/lang/String;");
  EXPECT_FALSE(t.snapshot);
  EXPECT_TRUE(t.cache.empty());
  run("code", "(I)V", {Value::make_int(1)});
  EXPECT_EQ(t.cache.size(), 1u);
  // One less than for label, since this probe loads a single argument: iload_0, invokestatic,
  // putstatic, return.
  EXPECT_EQ(run("code", "(I)V", {Value::make_int(1)}), 4u);
}

TEST_F(Memo, ANullResultIsNeverCached) {
  run("nothing", "(I)V", {Value::make_int(3)});
  EXPECT_EQ(last_text(), "null");
  MemoTable& t = table("nothing", "(I)Ljava/lang/String;");
  EXPECT_TRUE(t.cache.empty());
  EXPECT_FALSE(t.snapshot);
}

TEST_F(Memo, AFullCacheComputesNewKeysUntilANewSnapshotEmptiesIt) {
  run("plain", "(I)V", {Value::make_int(0)});
  MemoTable& t = table("plain", "(I)Ljava/lang/String;");
  ASSERT_EQ(t.cache.size(), 1u);
  const ObjId any = last();
  // Fills the cache directly with an existing string instead of making thousands of calls. The
  // test relies on none of these keys being the one for argument 1, which has to miss below.
  for (uint64_t k = 1000; t.cache.size() < kMemoCacheLimit; ++k) t.cache[k] = any;
  EXPECT_GT(run("plain", "(I)V", {Value::make_int(1)}), 4u);
  EXPECT_EQ(last_text(), "B");
  EXPECT_GT(run("plain", "(I)V", {Value::make_int(1)}), 4u);  // computed again, not cached
  EXPECT_EQ(t.cache.size(), kMemoCacheLimit);
  EXPECT_EQ(run("plain", "(I)V", {Value::make_int(0)}), 4u);  // what was cached still hits
}

TEST_F(Memo, ArraysTooLargeToSnapshotMakeTheMethodRunEveryTime) {
  label(1, 2);
  MemoTable& t = table("label", "(II)Ljava/lang/String;");
  // 524289 is 2^19 + 1. The new array holds zeros, hence the two a's in the text expected below.
  ObjId big = alloc_array(*vm, test::class_index(*vm, "[I"), 524'289);
  label_static("table", "[I") = Value::make_ref(big);
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    EXPECT_GT(label(1, 2), 5u);
    EXPECT_EQ(last_text(), "aa7");
  }
  // The old snapshot and its entry stay, but they must not be used: the cache still holds "be7"
  // for (1, 2) while both calls answered "aa7".
  EXPECT_EQ(t.generation, 1u);
  EXPECT_EQ(t.cache.size(), 1u);
}

TEST_F(Memo, CachedStringsSurviveACollectionThatNothingElseKeepsThemThrough) {
  label(1, 2);
  const ObjId s = last();
  // Clears the last other reference; the probe's thread has already ended. From here on only the
  // memo cache can keep the string alive through the collection.
  vm->classes[probe].statics[field_slot(*vm, probe, "last", "Ljava/lang/String;")] = Value::make_ref(0);
  run_collection(*vm, nullptr);
  EXPECT_EQ(label(1, 2), 5u);
  // The same id shows that the cached string itself survived and was not computed again.
  EXPECT_EQ(last(), s);
  EXPECT_EQ(last_text(), "be7");
}

}  // namespace
}  // namespace kv
