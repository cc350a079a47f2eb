// Constant folding: a run of int constants combined by int arithmetic, with no branch target
// inside it, computes one known int. Its first bytes become a pseudo-instruction that pushes
// that int and skips the rest of the run, whose bytes stay in place and are never executed:
//   0xFB skip value:s8 (runs of 3 bytes or more), 0xFC skip value:s16 (4 or more),
//   0xFD skip value:s32 (6 or more).
// Division by a constant zero is left alone, so that it still throws when it runs.
#include <algorithm>

#include "vm/jarith.h"
#include "vm/opcodes.h"
#include "vm/passes.h"
#include "vm/switches.h"

namespace kv {

namespace {

// Every offset a jump or a handler can reach; false when one of them is negative.
bool branch_targets(const Code& code, std::span<const uint8_t> bytes, const std::vector<size_t>& offsets,
                    std::vector<int64_t>& out) {
  for (const ExceptionEntry& e : code.exception_table) out.push_back(e.handler_pc);
  for (size_t pc : offsets) {
    const uint8_t op = bytes[pc];
    if ((op >= 153 && op <= 168) || op == 198 || op == 199) {
      out.push_back(int64_t(pc) + s16_at(bytes, pc + 1));
    } else if (op == 200 || op == 201) {
      out.push_back(int64_t(pc) + s32_at(bytes, pc + 1));
    } else if (op == uint8_t(Op::Tableswitch) || op == uint8_t(Op::Lookupswitch)) {
      const size_t base = (pc & ~size_t{3}) + 4;
      out.push_back(int64_t(pc) + s32_at(bytes, base));
      if (op == uint8_t(Op::Tableswitch)) {
        const int64_t count = int64_t(s32_at(bytes, base + 8)) - s32_at(bytes, base + 4) + 1;
        for (int64_t k = 0; k < count; ++k) out.push_back(int64_t(pc) + s32_at(bytes, base + 12 + 4 * size_t(k)));
      } else {
        const int32_t pairs = s32_at(bytes, base + 4);
        for (int32_t k = 0; k < pairs; ++k) out.push_back(int64_t(pc) + s32_at(bytes, base + 12 + 8 * size_t(k)));
      }
    }
  }
  if (std::any_of(out.begin(), out.end(), [](int64_t t) { return t < 0; })) return false;
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return true;
}

struct Pending {
  size_t start = 0;
  int32_t value = 0;
  uint32_t count = 0;  // instructions it stands for
};

struct Run {
  size_t start = 0;
  size_t length = 0;
  int32_t value = 0;
};

std::optional<int32_t> integer_constant(const ClassFile& cf, uint16_t index) {
  auto c = constant_at(cf.constant_pool, index);
  if (!c || (*c)->kind != ConstantKind::Integer) return std::nullopt;
  return (*c)->int_value();
}

// The value of s op q, or nothing for a division by zero (which must still throw) and for
// anything that is not a binary int operation.
std::optional<int32_t> fold_binary(uint8_t op, int32_t s, int32_t q) {
  switch (static_cast<Op>(op)) {
    case Op::Iadd: return jarith::iadd(s, q);
    case Op::Isub: return jarith::isub(s, q);
    case Op::Imul: return jarith::imul(s, q);
    case Op::Idiv: return q == 0 ? std::nullopt : std::optional(jarith::idiv(s, q));
    case Op::Irem: return q == 0 ? std::nullopt : std::optional(jarith::irem(s, q));
    case Op::Ishl: return jarith::ishl(s, q);
    case Op::Ishr: return jarith::ishr(s, q);
    case Op::Iushr: return jarith::iushr(s, q);
    case Op::Iand: return s & q;
    case Op::Ior: return s | q;
    case Op::Ixor: return s ^ q;
    default: return std::nullopt;
  }
}

bool is_binary(uint8_t op) {
  switch (static_cast<Op>(op)) {
    case Op::Iadd: case Op::Isub: case Op::Imul: case Op::Idiv: case Op::Irem: case Op::Ishl:
    case Op::Ishr: case Op::Iushr: case Op::Iand: case Op::Ior: case Op::Ixor: return true;
    default: return false;
  }
}

std::optional<int32_t> fold_unary(uint8_t op, int32_t v) {
  switch (static_cast<Op>(op)) {
    case Op::Ineg: return jarith::ineg(v);
    case Op::I2b: return jarith::i2b(v);
    case Op::I2c: return jarith::i2c(v);
    case Op::I2s: return jarith::i2s(v);
    default: return std::nullopt;
  }
}

void write_run(Code& code, const std::vector<uint8_t>& original, const Run& r) {
  if (r.length > 255) return;
  if (!std::equal(code.code.begin() + ptrdiff_t(r.start), code.code.begin() + ptrdiff_t(r.start + r.length),
                  original.begin() + ptrdiff_t(r.start))) {
    return;  // an earlier pass rewrote part of it
  }
  uint8_t* p = code.code.data() + r.start;
  const uint32_t v = uint32_t(r.value);
  if (r.length >= 6) {
    p[0] = uint8_t(Op::FoldI32);
    p[1] = uint8_t(r.length);
    p[2] = uint8_t(v >> 24);
    p[3] = uint8_t(v >> 16);
    p[4] = uint8_t(v >> 8);
    p[5] = uint8_t(v);
  } else if (r.length >= 4 && r.value >= INT16_MIN && r.value <= INT16_MAX) {
    p[0] = uint8_t(Op::FoldI16);
    p[1] = uint8_t(r.length);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
  } else if (r.length >= 3 && r.value >= INT8_MIN && r.value <= INT8_MAX) {
    p[0] = uint8_t(Op::FoldI8);
    p[1] = uint8_t(r.length);
    p[2] = uint8_t(v);
  }
}

}  // namespace

void constfold_pass(Code& code, const std::vector<uint8_t>& original, const ClassFile& cf) {
  if (no_constfold_switch()) return;
  if (original.size() != code.code.size()) return;
  std::span<const uint8_t> bytes = original;
  std::vector<size_t> offsets;
  for (size_t pc = 0; pc < bytes.size();) {
    auto len = class_instruction_length(bytes, pc);
    if (!len) return;
    offsets.push_back(pc);
    pc += *len;
  }
  std::vector<int64_t> targets;
  if (!branch_targets(code, bytes, offsets, targets)) return;

  std::vector<Run> runs;
  std::vector<Pending> pending;
  auto flush = [&](size_t at) {
    for (size_t k = 0; k < pending.size(); ++k) {
      if (pending[k].count <= 1) continue;
      const size_t end = k + 1 < pending.size() ? pending[k + 1].start : at;
      runs.push_back({pending[k].start, end - pending[k].start, pending[k].value});
    }
    pending.clear();
  };

  for (size_t pc : offsets) {
    if (std::binary_search(targets.begin(), targets.end(), int64_t(pc))) flush(pc);
    const uint8_t op = bytes[pc];
    std::optional<int32_t> constant;
    if (op >= uint8_t(Op::IconstM1) && op <= uint8_t(Op::Iconst5)) {
      constant = int32_t(op) - 3;
    } else if (op == uint8_t(Op::Bipush)) {
      constant = int8_t(bytes[pc + 1]);
    } else if (op == uint8_t(Op::Sipush)) {
      constant = s16_at(bytes, pc + 1);
    } else if (op == uint8_t(Op::Ldc)) {
      constant = integer_constant(cf, bytes[pc + 1]);
    } else if (op == uint8_t(Op::LdcW)) {
      constant = integer_constant(cf, u16_at(bytes, pc + 1));
    }
    if (constant) {
      pending.push_back({pc, *constant, 1});
      continue;
    }
    if (is_binary(op) && pending.size() >= 2) {
      const Pending q = pending.back();
      Pending& s = pending[pending.size() - 2];
      if (auto v = fold_binary(op, s.value, q.value)) {
        s.value = *v;
        s.count += q.count + 1;
        pending.pop_back();
        continue;
      }
    } else if (auto v = pending.empty() ? std::nullopt : fold_unary(op, pending.back().value)) {
      pending.back().value = *v;
      pending.back().count += 1;
      continue;
    }
    flush(pc);
  }
  flush(bytes.size());

  for (const Run& r : runs) write_run(code, original, r);
}

}  // namespace kv
