#include "vm/quicken.h"

#include "vm/opcodes.h"
#include "vm/proof.h"

namespace kv {

namespace {

constexpr uint8_t op(Op o) { return static_cast<uint8_t>(o); }

constexpr bool quick_bytes_free() {
  for (unsigned b = kFirstQuickOp; b <= kLastQuickOp; ++b) {
    if (is_assigned(uint8_t(b))) return false;
  }
  return true;
}
static_assert(quick_bytes_free());

// The local of a load at p (`wide_form idx` or one of the four short forms from short0).
bool local_load(const std::vector<uint8_t>& c, size_t p, Op wide_form, Op short0, uint8_t& idx, size_t& len) {
  if (c[p] == op(wide_form)) {
    idx = c[p + 1];
    len = 2;
    return true;
  }
  if (c[p] >= op(short0) && c[p] < op(short0) + 4) {
    idx = uint8_t(c[p] - op(short0));
    len = 1;
    return true;
  }
  return false;
}

// The index of an int operation among iadd, isub, imul, iand, ior, ixor, ishl, ishr, iushr.
int int_op_index(uint8_t b) {
  static constexpr Op kOps[] = {Op::Iadd, Op::Isub, Op::Imul, Op::Iand, Op::Ior,
                                Op::Ixor, Op::Ishl, Op::Ishr, Op::Iushr};
  for (int i = 0; i < 9; ++i) {
    if (b == op(kOps[i])) return i;
  }
  return -1;
}

}  // namespace

void quicken(const Code& code) {
  const std::vector<uint16_t>& d = code.proven_depths;
  const std::vector<uint8_t>& c = code.sealed;
  const size_t n = code.code.size();
  if (!code.quick.empty() || d.size() != n || c.size() != n + 1) return;
  // Every instruction of a run must be one the proof reached, so that it is whole and typed.
  auto reached = [&](size_t p) { return p < n && d[p] != kUnreached; };
  std::vector<uint8_t> quick;
  std::vector<QuickStep> steps;
  auto put = [&](size_t p, QuickOp q, const QuickStep& s) {
    if (quick.empty()) {
      quick = c;
      steps.resize(n);
    }
    quick[p] = static_cast<uint8_t>(q);
    steps[p] = s;
  };
  for (size_t p = 0; p < n; ++p) {
    if (!reached(p)) continue;
    QuickStep s;
    if (c[p] == op(Op::Iinc)) {
      const size_t p1 = p + 3;
      if (!reached(p1) || c[p1] != op(Op::Goto)) continue;
      s.a = c[p + 1];
      s.k = int8_t(c[p + 2]);
      s.jump = 3 + int16_t(uint16_t(c[p1 + 1] << 8 | c[p1 + 2]));
      put(p, QuickOp::IincGoto, s);
      continue;
    }
    size_t l0 = 0;
    size_t l1 = 0;
    if (local_load(c, p, Op::Aload, Op::Aload0, s.a, l0)) {
      const size_t p1 = p + l0;
      if (!reached(p1)) continue;
      if (c[p1] == op(Op::Arraylength)) {
        s.len = uint8_t(l0 + 1);
        put(p, QuickOp::LengthOf, s);
        continue;
      }
      if (!local_load(c, p1, Op::Iload, Op::Iload0, s.b, l1)) continue;
      const size_t p2 = p1 + l1;
      if (!reached(p2)) continue;
      s.len = uint8_t(l0 + l1 + 1);
      switch (static_cast<Op>(c[p2])) {
        case Op::Iaload: put(p, QuickOp::ElemI, s); break;
        case Op::Baload: put(p, QuickOp::ElemB, s); break;
        case Op::Caload: put(p, QuickOp::ElemC, s); break;
        case Op::Saload: put(p, QuickOp::ElemS, s); break;
        case Op::Aaload: put(p, QuickOp::ElemA, s); break;
        default: break;
      }
      continue;
    }
    if (!local_load(c, p, Op::Iload, Op::Iload0, s.a, l0)) continue;
    const size_t p1 = p + l0;
    if (!reached(p1)) continue;
    const uint8_t b1 = c[p1];
    if (b1 >= op(Op::IconstM1) && b1 <= op(Op::Iconst5)) {
      s.k = int8_t(int(b1) - op(Op::Iconst0));
      l1 = 1;
    } else if (b1 == op(Op::Bipush)) {
      s.k = int8_t(c[p1 + 1]);
      l1 = 2;
    }
    if (l1 != 0) {
      const size_t p2 = p1 + l1;
      const int i = reached(p2) ? int_op_index(c[p2]) : -1;
      if (i < 0) continue;
      s.len = uint8_t(l0 + l1 + 1);
      put(p, static_cast<QuickOp>(static_cast<uint8_t>(QuickOp::AddK) + i), s);
      continue;
    }
    if (const int i = int_op_index(b1); i >= 0) {
      s.len = uint8_t(l0 + 1);
      put(p, static_cast<QuickOp>(static_cast<uint8_t>(QuickOp::AddL) + i), s);
      continue;
    }
    if (!local_load(c, p1, Op::Iload, Op::Iload0, s.b, l1)) continue;
    const size_t p2 = p1 + l1;
    if (!reached(p2) || c[p2] < op(Op::IfIcmpeq) || c[p2] > op(Op::IfIcmple)) continue;
    const int16_t offset = int16_t(uint16_t(c[p2 + 1] << 8 | c[p2 + 2]));
    s.len = uint8_t(l0 + l1 + 3);
    s.jump = int32_t(p2 - p) + offset;
    put(p, static_cast<QuickOp>(static_cast<uint8_t>(QuickOp::IfEq) + (c[p2] - op(Op::IfIcmpeq))), s);
  }
  if (quick.empty()) return;
  code.quick_steps = std::move(steps);
  code.quick = std::move(quick);
}

}  // namespace kv
