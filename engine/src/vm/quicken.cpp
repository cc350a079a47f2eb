#include "vm/quicken.h"

#include <optional>

#include "vm/heap.h"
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

// The local of any single-slot-index load at p (iload ... aload, short forms included).
bool any_local_load(const std::vector<uint8_t>& c, size_t p, uint8_t& idx, size_t& len) {
  if (c[p] >= op(Op::Iload) && c[p] <= op(Op::Aload)) {
    idx = c[p + 1];
    len = 2;
    return true;
  }
  if (c[p] >= op(Op::Iload0) && c[p] <= op(Op::Aload3)) {
    idx = uint8_t((c[p] - op(Op::Iload0)) % 4);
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

// An int constant of iconst or bipush at p: its value and length.
bool small_constant(const std::vector<uint8_t>& c, size_t p, int32_t& k, size_t& len) {
  if (c[p] >= op(Op::IconstM1) && c[p] <= op(Op::Iconst5)) {
    k = int(c[p]) - op(Op::Iconst0);
    len = 1;
    return true;
  }
  if (c[p] == op(Op::Bipush)) {
    k = int8_t(c[p + 1]);
    len = 2;
    return true;
  }
  return false;
}

// The element kind an array load reads (Boolean for baload, which takes byte and boolean
// arrays alike), or nullopt.
std::optional<DataKind> load_kind(uint8_t b) {
  switch (static_cast<Op>(b)) {
    case Op::Iaload: return DataKind::Int;
    case Op::Baload: return DataKind::Boolean;
    case Op::Caload: return DataKind::Char;
    case Op::Saload: return DataKind::Short;
    case Op::Aaload: return DataKind::Ref;
    default: return std::nullopt;
  }
}

// After `aload a; iload b` (a and b in s, the index load ending at p2): a constant stored at
// b (StoreK), an element at b plus a constant (ElemK), or an element grown by a constant in
// place (ElemInc), as the step s; nullopt otherwise.
template <typename Reached>
std::optional<QuickOp> element_run(const std::vector<uint8_t>& c, const Reached& reached, size_t p, size_t p2,
                                   QuickStep& s) {
  int32_t k = 0;
  size_t lk = 0;
  if (small_constant(c, p2, k, lk)) {
    const size_t p3 = p2 + lk;
    if (!reached(p3)) return std::nullopt;
    std::optional<DataKind> stored;
    switch (static_cast<Op>(c[p3])) {
      case Op::Iastore: stored = DataKind::Int; break;
      case Op::Bastore: stored = DataKind::Boolean; break;
      case Op::Castore: stored = DataKind::Char; break;
      case Op::Sastore: stored = DataKind::Short; break;
      default: break;
    }
    if (stored) {
      s.k = int8_t(k);
      s.len = uint8_t(p3 + 1 - p);
      s.jump = int32_t(*stored);
      return QuickOp::StoreK;
    }
    const size_t p4 = p3 + 1;
    if (!reached(p4) || (c[p3] != op(Op::Iadd) && c[p3] != op(Op::Isub))) return std::nullopt;
    if (c[p3] == op(Op::Isub)) {
      if (k == -128) return std::nullopt;
      k = -k;
    }
    const std::optional<DataKind> kind = load_kind(c[p4]);
    if (!kind) return std::nullopt;
    s.k = int8_t(k);
    s.len = uint8_t(p4 + 1 - p);
    s.jump = int32_t(*kind);
    return QuickOp::ElemK;
  }
  if (c[p2] != op(Op::Dup2)) return std::nullopt;
  // dup2 Xaload k (iadd | isub) [conversion] Xastore, of one element kind.
  struct Form {
    Op load, conversion, store;
    DataKind kind;
  };
  static constexpr Form kForms[] = {{Op::Iaload, Op::Nop, Op::Iastore, DataKind::Int},
                                    {Op::Baload, Op::I2b, Op::Bastore, DataKind::Byte},
                                    {Op::Caload, Op::I2c, Op::Castore, DataKind::Char},
                                    {Op::Saload, Op::I2s, Op::Sastore, DataKind::Short}};
  const size_t p3 = p2 + 1;
  if (!reached(p3)) return std::nullopt;
  for (const Form& form : kForms) {
    if (c[p3] != op(form.load)) continue;
    const size_t p4 = p3 + 1;
    if (!reached(p4) || !small_constant(c, p4, k, lk)) return std::nullopt;
    const size_t p5 = p4 + lk;
    if (!reached(p5) || (c[p5] != op(Op::Iadd) && c[p5] != op(Op::Isub))) return std::nullopt;
    if (c[p5] == op(Op::Isub)) {
      if (k == -128) return std::nullopt;
      k = -k;
    }
    size_t p6 = p5 + 1;
    uint32_t units = 7;
    if (form.conversion != Op::Nop) {
      if (!reached(p6) || c[p6] != op(form.conversion)) return std::nullopt;
      ++p6;
      ++units;
    }
    if (!reached(p6) || c[p6] != op(form.store)) return std::nullopt;
    s.k = int8_t(k);
    s.len = uint8_t(p6 + 1 - p);
    s.jump = int32_t(uint32_t(form.kind) | units << 8);
    return QuickOp::ElemInc;
  }
  return std::nullopt;
}

}  // namespace

void quicken(const ClassFile* cf, const Code& code, const std::vector<uint8_t>* shapes) {
  const std::vector<uint16_t>& d = code.proven_depths;
  const std::vector<uint8_t>& c = code.sealed;
  const size_t n = code.code.size();
  if (!code.quick.empty() || d.size() != n || c.size() != n + 1) return;
  // Every instruction of a run must be one the proof reached, so that it is whole and typed.
  auto reached = [&](size_t p) { return p < n && d[p] != kUnreached; };
  std::vector<uint8_t> quick;
  std::vector<QuickStep> steps;
  auto copy = [&] {
    if (quick.empty()) {
      quick = c;
      steps.resize(n);
    }
  };
  auto put = [&](size_t p, QuickOp q, const QuickStep& s) {
    copy();
    quick[p] = static_cast<uint8_t>(q);
    steps[p] = s;
  };
  for (size_t p = 0; p < n; ++p) {
    if (!reached(p)) continue;
    QuickStep s;
    if (c[p] == op(Op::Pop2) || (c[p] >= op(Op::DupX2) && c[p] <= op(Op::Dup2X2))) {
      if (!shapes || shapes->size() != n || (*shapes)[p] == uint8_t(StackShape::None)) continue;
      s.a = (*shapes)[p];
      put(p, s.a == uint8_t(StackShape::Dup2) ? QuickOp::Dup2Pair : QuickOp::Shape, s);
      continue;
    }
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
        // A loop's head: the value under it compared with the length.
        const size_t p2 = p1 + 1;
        if (reached(p2) && c[p2] >= op(Op::IfIcmpeq) && c[p2] <= op(Op::IfIcmple)) {
          s.k = int8_t(kIfKMasks[c[p2] - op(Op::IfIcmpeq)]);
          s.b = uint8_t(p2 - p);
          s.len = uint8_t(p2 - p + 3);
        }
        put(p, QuickOp::LengthOf, s);
        continue;
      }
      // A reference local tested against null: its handle against 0, which is what the
      // payload's int reads as for a reference.
      if (c[p1] == op(Op::Ifnull) || c[p1] == op(Op::Ifnonnull)) {
        s.k = int8_t(kIfKMasks[c[p1] == op(Op::Ifnull) ? 0 : 1]);
        s.b = uint8_t(l0);
        s.len = uint8_t(l0 + 3);
        put(p, QuickOp::IfZ, s);
        continue;
      }
      if (!local_load(c, p1, Op::Iload, Op::Iload0, s.b, l1)) continue;
      const size_t p2 = p1 + l1;
      if (!reached(p2)) continue;
      if (const std::optional<QuickOp> run = element_run(c, reached, p, p2, s)) {
        put(p, *run, s);
        continue;
      }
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
    int32_t k = 0;
    bool small = false;  // iconst or bipush, which the int operations take as well
    if (b1 >= op(Op::IconstM1) && b1 <= op(Op::Iconst5)) {
      k = int(b1) - op(Op::Iconst0);
      l1 = 1;
      small = true;
    } else if (b1 == op(Op::Bipush)) {
      k = int8_t(c[p1 + 1]);
      l1 = 2;
      small = true;
    } else if (b1 == op(Op::Sipush)) {
      k = int16_t(uint16_t(c[p1 + 1] << 8 | c[p1 + 2]));
      l1 = 3;
    } else if ((b1 == op(Op::Ldc) || b1 == op(Op::LdcW)) && cf) {
      const size_t index = b1 == op(Op::Ldc) ? c[p1 + 1] : size_t(c[p1 + 1] << 8 | c[p1 + 2]);
      if (index < cf->constant_pool.size() && cf->constant_pool[index].kind == ConstantKind::Integer) {
        k = cf->constant_pool[index].int_value();
        l1 = b1 == op(Op::Ldc) ? 2 : 3;
      }
    }
    if (l1 != 0) {
      const size_t p2 = p1 + l1;
      if (!reached(p2)) continue;
      if (const int i = int_op_index(c[p2]); i >= 0 && small) {
        s.k = int8_t(k);
        s.len = uint8_t(l0 + l1 + 1);
        put(p, static_cast<QuickOp>(static_cast<uint8_t>(QuickOp::AddK) + i), s);
      } else if (c[p2] >= op(Op::IfIcmpeq) && c[p2] <= op(Op::IfIcmple)) {
        s.k = int8_t(kIfKMasks[c[p2] - op(Op::IfIcmpeq)]);
        s.b = uint8_t(p2 - p);
        s.len = uint8_t(p2 - p + 3);
        s.jump = k;
        put(p, QuickOp::IfK, s);
      }
      continue;
    }
    if (const int i = int_op_index(b1); i >= 0) {
      s.len = uint8_t(l0 + 1);
      put(p, static_cast<QuickOp>(static_cast<uint8_t>(QuickOp::AddL) + i), s);
      continue;
    }
    // A local int tested against zero.
    if (b1 >= op(Op::Ifeq) && b1 <= op(Op::Ifle)) {
      s.k = int8_t(kIfKMasks[b1 - op(Op::Ifeq)]);
      s.b = uint8_t(l0);
      s.len = uint8_t(l0 + 3);
      put(p, QuickOp::IfZ, s);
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
  // Field instructions, new and the array creations keep their bytes until they run resolved
  // (quicken_field, quicken_new, quicken_new_array); here each notes the loads in front of it that its resolved form takes in, in
  // its own step: the object local (a) and the distance back to it (len), dup between them
  // (k = 1), or the value's local (b) after the object's before a putfield. A load that starts
  // a run of its own keeps that run.
  for (size_t p = 0; p < n; ++p) {
    if (!reached(p)) continue;
    const uint8_t b0 = c[p];
    if (b0 == op(Op::Getfield) || b0 == op(Op::Putfield) || b0 == op(Op::Getstatic) || b0 == op(Op::Putstatic) ||
        b0 == op(Op::Newarray) || b0 == op(Op::Anewarray)) {
      copy();
      continue;
    }
    if (b0 == op(Op::New)) {
      copy();
      if (reached(p + 3) && c[p + 3] == op(Op::Dup)) steps[p].k = 1;
      continue;
    }
    uint8_t a = 0;
    size_t l0 = 0;
    if (!local_load(c, p, Op::Aload, Op::Aload0, a, l0) || (!quick.empty() && quick[p] != c[p])) continue;
    const size_t p1 = p + l0;
    if (!reached(p1)) continue;
    if (c[p1] == op(Op::Getfield)) {
      copy();
      steps[p1].a = a;
      steps[p1].len = uint8_t(l0);
      continue;
    }
    if (c[p1] == op(Op::Dup)) {
      if (reached(p1 + 1) && c[p1 + 1] == op(Op::Getfield)) {
        copy();
        steps[p1 + 1].a = a;
        steps[p1 + 1].len = uint8_t(l0 + 1);
        steps[p1 + 1].k = 1;
      }
      continue;
    }
    uint8_t v = 0;
    size_t l1 = 0;
    if (any_local_load(c, p1, v, l1) && reached(p1 + l1) && c[p1 + l1] == op(Op::Putfield)) {
      copy();
      steps[p1 + l1].a = a;
      steps[p1 + l1].b = v;
      steps[p1 + l1].len = uint8_t(l0 + l1);
    }
  }
  if (quick.empty()) return;
  code.quick_steps = std::move(steps);
  code.quick = std::move(quick);
}

namespace {

// At the getfield of `aload a; dup; getfield f`: the rest of a FieldAdd run after it (the
// operand, iadd or isub, and putfield of the same f, each reached by the proof), as the
// step's b and k and the run's length from its aload `back` bytes before; false otherwise.
bool field_add_after(const Code& code, size_t pc, size_t back, QuickStep& j) {
  const std::vector<uint8_t>& c = code.sealed;
  const std::vector<uint16_t>& d = code.proven_depths;
  const size_t n = code.code.size();
  auto reached = [&](size_t p) { return p < n && d.size() == n && d[p] != kUnreached; };
  const size_t p3 = pc + 3;
  if (!reached(p3)) return false;
  uint8_t local = 0;
  size_t l3 = 0;
  int k = 0;
  bool is_local = false;
  if (local_load(c, p3, Op::Iload, Op::Iload0, local, l3)) {
    is_local = local != 0xFF;
    if (!is_local) return false;
  } else if (c[p3] >= op(Op::IconstM1) && c[p3] <= op(Op::Iconst5)) {
    k = int(c[p3]) - op(Op::Iconst0);
    l3 = 1;
  } else if (c[p3] == op(Op::Bipush)) {
    k = int8_t(c[p3 + 1]);
    l3 = 2;
  } else {
    return false;
  }
  const size_t p4 = p3 + l3;
  const size_t p5 = p4 + 1;
  if (!reached(p4) || !reached(p5) || c[p5] != op(Op::Putfield)) return false;
  if (c[p5 + 1] != c[pc + 1] || c[p5 + 2] != c[pc + 2]) return false;
  if (c[p4] == op(Op::Isub)) {
    if (is_local || k == -128) return false;
    k = -k;
  } else if (c[p4] != op(Op::Iadd)) {
    return false;
  }
  j.b = is_local ? local : 0xFF;
  j.k = int8_t(k);
  j.len = uint8_t(p5 + 3 - (pc - back));
  return true;
}

}  // namespace

void quicken_field(const Code& code, size_t pc, uint64_t slot) {
  const size_t n = code.code.size();
  if (code.quick.size() != n + 1 || code.quick_steps.size() != n || pc >= n || slot > uint64_t(INT32_MAX)) return;
  QuickStep& s = code.quick_steps[pc];
  s.jump = int32_t(slot);
  QuickOp self;
  QuickOp joined = QuickOp::LoadGetfield;
  switch (static_cast<Op>(code.sealed[pc])) {
    case Op::Getfield:
      self = QuickOp::Getfield;
      joined = s.k ? QuickOp::LoadDupGetfield : QuickOp::LoadGetfield;
      break;
    case Op::Putfield:
      self = QuickOp::Putfield;
      joined = QuickOp::LocalsPutfield;
      break;
    case Op::Getstatic: self = QuickOp::Getstatic; break;
    case Op::Putstatic: self = QuickOp::Putstatic; break;
    default: return;
  }
  code.quick[pc] = static_cast<uint8_t>(self);
  if (s.len == 0 || s.len > pc) return;
  const size_t at = pc - s.len;
  if (code.quick[at] != code.sealed[at]) return;
  QuickStep& j = code.quick_steps[at];
  j.a = s.a;
  j.b = s.b;
  j.k = 0;
  j.len = uint8_t(s.len + 3);
  j.jump = s.jump;
  if (joined == QuickOp::LoadDupGetfield && field_add_after(code, pc, s.len, j)) joined = QuickOp::FieldAdd;
  code.quick[at] = static_cast<uint8_t>(joined);
}

void quicken_new_array(const Code& code, size_t pc, uint32_t array_cls, uint8_t kind) {
  const size_t n = code.code.size();
  if (code.quick.size() != n + 1 || code.quick_steps.size() != n || pc >= n || array_cls > uint32_t(INT32_MAX)) return;
  const uint8_t b = code.sealed[pc];
  if (b != op(Op::Newarray) && b != op(Op::Anewarray)) return;
  QuickStep& s = code.quick_steps[pc];
  s.a = kind;
  s.len = b == op(Op::Newarray) ? 2 : 3;
  s.jump = int32_t(array_cls);
  code.quick[pc] = static_cast<uint8_t>(QuickOp::NewArray);
}

void quicken_static(const Code& code, size_t pc, void* slot) {
  const size_t n = code.code.size();
  if (code.quick.size() != n + 1 || code.quick_steps.size() != n || pc >= n) return;
  const uint8_t b = code.sealed[pc];
  if (b != op(Op::Getstatic) && b != op(Op::Putstatic)) return;
  std::memcpy(static_cast<void*>(&code.quick_steps[pc]), &slot, sizeof slot);
  code.quick[pc] = static_cast<uint8_t>(b == op(Op::Getstatic) ? QuickOp::Getstatic : QuickOp::Putstatic);
}

void quicken_new(const Code& code, size_t pc) {
  const size_t n = code.code.size();
  if (code.quick.size() != n + 1 || code.quick_steps.size() != n || pc >= n) return;
  if (code.sealed[pc] != op(Op::New)) return;
  code.quick[pc] = static_cast<uint8_t>(code.quick_steps[pc].k ? QuickOp::NewDup : QuickOp::New);
}

}  // namespace kv
