// The big-integer natives of vqx/vm/Big over GMP's mpz. Values cross as two's-complement
// byte[] (most significant byte first); results are written in their shortest form.
// GMP has no way to report a failed allocation and aborts on sizes it cannot represent, so
// nothing is left to it: the size of every result is bounded before it is computed (beyond
// Java's range of 2^31 - 1 bits: ArithmeticException; beyond the heap's room:
// OutOfMemoryError), and GMP allocates through our own functions, which refuse blocks no
// bounded computation needs and turn host exhaustion into the session's fatal error instead
// of an abort of the process.
#include <gmp.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vm/fatal.h"
#include "vm/gc.h"
#include "vm/heap.h"
#include "vm/javase/se_natives.h"
#include "vm/objects.h"
#include "vm/text.h"
#include "vm/vm.h"

namespace kv {

namespace {

// Java's supported range: a magnitude of at most Integer.MAX_VALUE bits.
constexpr uint64_t kMaxBits = 0x7FFF'FFFF;
// No computation on values within that range needs a single block larger than this.
constexpr size_t kMaxGmpBlock = size_t(1) << 30;

constexpr const char* kArithmetic = "java/lang/ArithmeticException";
constexpr const char* kOverflow = "BigInteger would overflow supported range";

// Set while a native of this file computes on this thread. GMP's allocation functions are
// process-wide, so a call from any other GMP user in the process gets plain allocation and
// GMP's own end on exhaustion, never our exception in its frames.
thread_local bool computing = false;

[[noreturn]] void exhausted_elsewhere() {
  std::fputs("GNU MP: Cannot allocate memory\n", stderr);
  std::abort();
}

// A refusal or an exhausted host unwinds as the session's fatal error through GMP's C frames
// (they carry unwind tables); a block GMP held for the moment is lost with the session.
void refuse_block(size_t n) {
  if (n > kMaxGmpBlock) fatal("big integer block of " + std::to_string(n) + " bytes refused");
}

void* gmp_allocate(size_t n) {
  if (computing) refuse_block(n);
  void* p = std::malloc(n);
  if (!p) {
    if (!computing) exhausted_elsewhere();
    fatal("host memory exhausted");
  }
  return p;
}

void* gmp_reallocate(void* old, size_t, size_t n) {
  if (computing) refuse_block(n);
  void* p = std::realloc(old, n);
  if (!p) {
    if (!computing) exhausted_elsewhere();
    fatal("host memory exhausted");  // old stays valid for its owner to free
  }
  return p;
}

void gmp_release(void* p, size_t) { std::free(p); }

// The span of one native's work with GMP: our allocation functions are installed (once per
// process, before the first big-integer operation of any session) and bound its blocks.
class Computing {
 public:
  Computing() {
    static std::once_flag once;
    std::call_once(once, [] { mp_set_memory_functions(gmp_allocate, gmp_reallocate, gmp_release); });
    computing = true;
  }
  ~Computing() { computing = false; }
  Computing(const Computing&) = delete;
  Computing& operator=(const Computing&) = delete;
};

struct Mpz {
  Mpz() { mpz_init(v); }
  ~Mpz() { mpz_clear(v); }
  Mpz(const Mpz&) = delete;
  Mpz& operator=(const Mpz&) = delete;
  mpz_t v;
};

uint64_t bit_length(const mpz_t z) { return mpz_sgn(z) == 0 ? 0 : mpz_sizeinbase(z, 2); }

// The value of a byte[]; none for null or any other object.
bool read_value(Vm& vm, ObjId array, mpz_t out) {
  if (array == 0) return false;
  const HeapEntry& e = heap_entry(vm.heap, array);
  if (e.data.kind() != DataKind::Byte) return false;
  uint32_t n = e.data.length();
  if (n == 0) {
    mpz_set_ui(out, 0);
    return true;
  }
  const uint8_t* bytes = e.data.elements<uint8_t>();
  mpz_import(out, n, 1, 1, 1, 0, bytes);
  if (bytes[0] & 0x80) {
    Mpz wrap;
    mpz_setbit(wrap.v, uint64_t(n) * 8);
    mpz_sub(out, out, wrap.v);
  }
  return true;
}

// Bytes of the shortest two's-complement form.
uint64_t form_length(const mpz_t z) {
  if (mpz_sgn(z) >= 0) return bit_length(z) / 8 + 1;
  Mpz w;
  mpz_neg(w.v, z);
  mpz_sub_ui(w.v, w.v, 1);  // -z - 1 has the bits that the sign does not cover
  return bit_length(w.v) / 8 + 1;
}

ObjId write_value(Vm& vm, const mpz_t z) {
  uint64_t length = form_length(z);
  ObjId array = alloc_array(vm, vm.byte_array_class, size_t(length));
  Mpz u;
  mpz_set(u.v, z);
  if (mpz_sgn(z) < 0) {
    Mpz wrap;
    mpz_setbit(wrap.v, length * 8);
    mpz_add(u.v, u.v, wrap.v);
  }
  size_t count = mpz_sgn(u.v) == 0 ? 0 : (mpz_sizeinbase(u.v, 2) + 7) / 8;
  if (count > 0) {
    uint8_t* out = heap_entry(vm.heap, array).data.elements<uint8_t>();
    mpz_export(out + (length - count), nullptr, 1, 1, 1, 0, u.v);
  }
  return array;
}

// A result of at most `bits` bits may be computed: it lies in Java's range and its byte[]
// fits the heap. Otherwise the outcome to return instead.
std::optional<NativeOutcome> refuse_beyond(Vm& vm, CallingThread& caller, uint64_t bits) {
  if (bits > kMaxBits) return throw_outcome(vm, caller, kArithmetic, kOverflow);
  if (!ensure_heap_room(vm, bits / 8 + 1, &caller.frames)) {
    return throw_outcome(vm, caller, "java/lang/OutOfMemoryError");
  }
  return std::nullopt;
}

NativeOutcome result(Vm& vm, const mpz_t z) { return NativeOutcome::make_ref(write_value(vm, z)); }

// The inverse of a modulo m (m > 0) in 0 .. m - 1; false when there is none.
bool mod_inverse(mpz_t out, const mpz_t a, const mpz_t m) {
  Mpz reduced, g;
  mpz_mod(reduced.v, a, m);
  mpz_gcdext(g.v, out, nullptr, reduced.v, m);
  if (mpz_cmp_ui(g.v, 1) != 0) return false;
  mpz_mod(out, out, m);
  return true;
}

int digit_value(uint16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Bits one digit of the radix can add, rounded up.
uint64_t digit_bits(int radix) {
  uint64_t bits = 0;
  while ((int64_t(1) << bits) < radix) ++bits;
  return bits;
}

}  // namespace

// vqx/vm/Big.parse(Ljava/lang/String;I)[B
NativeOutcome n_Big_parse(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId text = arg_ref(args, 0);
  int32_t radix = arg_int(args, 1);
  if (text == 0) return throw_null_pointer(vm, caller);
  if (radix < 2 || radix > 36) return NativeOutcome::make_ref(0);
  std::span<const uint16_t> units = string_chars(vm, text);
  size_t i = 0;
  while (i < units.size() && units[i] == '+') ++i;
  std::span<const uint16_t> rest = units.subspan(i);
  if (rest.empty()) return NativeOutcome::make_ref(0);
  bool negative = rest[0] == '-';
  if (negative) {
    if (rest.size() == 1 || rest[1] == '-' || rest[1] == '+') return NativeOutcome::make_ref(0);
    rest = rest.subspan(1);
  }
  std::string digits;
  digits.reserve(rest.size());
  for (uint16_t c : rest) {
    if (c == '_' && !digits.empty()) continue;
    if (digit_value(c) >= radix) return NativeOutcome::make_ref(0);
    digits.push_back(char(c));
  }
  if (digits.empty()) return NativeOutcome::make_ref(0);
  if (auto refused = refuse_beyond(vm, caller, uint64_t(digits.size()) * digit_bits(radix))) return *refused;
  Computing gmp;
  Mpz z;
  if (mpz_set_str(z.v, digits.c_str(), radix) != 0) return NativeOutcome::make_ref(0);
  if (negative) mpz_neg(z.v, z.v);
  return result(vm, z.v);
}

// vqx/vm/Big.format([BI)Ljava/lang/String;
NativeOutcome n_Big_format(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId value = arg_ref(args, 0);
  int32_t radix = arg_int(args, 1);
  Computing gmp;
  Mpz z;
  if (!read_value(vm, value, z.v)) return throw_null_pointer(vm, caller);
  if (radix < 2 || radix > 36) radix = 10;
  size_t length = mpz_sizeinbase(z.v, radix) + 2;
  // The text's char[] and its String are the game-sized allocation here.
  if (!ensure_heap_room(vm, saturating_mul(length, 2), &caller.frames)) {
    return throw_outcome(vm, caller, "java/lang/OutOfMemoryError");
  }
  std::string text(length, '\0');
  mpz_get_str(text.data(), radix, z.v);
  text.resize(std::strlen(text.c_str()));
  return NativeOutcome::make_ref(make_string_utf8(vm, text));
}

// vqx/vm/Big.op(I[B[B)[B
NativeOutcome n_Big_op(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  int32_t code = arg_int(args, 0);
  ObjId a_ref = arg_ref(args, 1);
  ObjId b_ref = arg_ref(args, 2);
  Computing gmp;
  Mpz a, b, r;
  if (!read_value(vm, a_ref, a.v) || !read_value(vm, b_ref, b.v)) return throw_null_pointer(vm, caller);
  uint64_t abits = bit_length(a.v), bbits = bit_length(b.v);
  uint64_t wider = std::max(abits, bbits);

  if ((code == 4 || code == 5 || code == 6) && mpz_sgn(b.v) == 0) {
    return throw_outcome(vm, caller, kArithmetic, "BigInteger divide by zero");
  }
  uint64_t bound = 0;
  switch (code) {
    case 1: case 2: case 7: case 8: case 9: case 11: bound = wider + 1; break;
    case 3: bound = abits + bbits; break;
    case 4: case 5: bound = abits; break;
    case 6: case 13: bound = bbits; break;
    case 10: bound = std::min(abits, bbits) == 0 ? wider : std::min(abits, bbits); break;
    case 12: {
      if (mpz_sgn(b.v) < 0 || bbits > 32) return throw_outcome(vm, caller, kArithmetic, "Negative exponent");
      uint64_t e = mpz_get_ui(b.v);
      Mpz magnitude;
      mpz_abs(magnitude.v, a.v);
      if (e == 0 || abits <= 1) {
        bound = 1;
      } else if (mpz_popcount(magnitude.v) == 1) {
        bound = (abits - 1) * e + 1;  // a power of two is exact
      } else {
        bound = abits * e;  // below 2^63: abits < 2^31 and e < 2^32
      }
      break;
    }
    default:
      return NativeOutcome::make_ref(0);
  }
  if (code == 13 && mpz_sgn(b.v) <= 0) return throw_outcome(vm, caller, kArithmetic, "BigInteger not invertible.");
  if (auto refused = refuse_beyond(vm, caller, bound)) return *refused;

  switch (code) {
    case 1: mpz_add(r.v, a.v, b.v); break;
    case 2: mpz_sub(r.v, a.v, b.v); break;
    case 3: mpz_mul(r.v, a.v, b.v); break;
    case 4: mpz_tdiv_q(r.v, a.v, b.v); break;
    case 5: mpz_tdiv_r(r.v, a.v, b.v); break;
    case 6:
      mpz_tdiv_r(r.v, a.v, b.v);
      if (mpz_sgn(r.v) < 0) {
        Mpz m;
        mpz_abs(m.v, b.v);
        mpz_add(r.v, r.v, m.v);
      }
      break;
    case 7: mpz_and(r.v, a.v, b.v); break;
    case 8: mpz_ior(r.v, a.v, b.v); break;
    case 9: mpz_xor(r.v, a.v, b.v); break;
    case 10: mpz_gcd(r.v, a.v, b.v); break;
    case 11: {
      Mpz not_b;
      mpz_com(not_b.v, b.v);
      mpz_and(r.v, a.v, not_b.v);
      break;
    }
    case 12: mpz_pow_ui(r.v, a.v, mpz_get_ui(b.v)); break;
    case 13:
      if (!mod_inverse(r.v, a.v, b.v)) return throw_outcome(vm, caller, kArithmetic, "BigInteger not invertible.");
      break;
  }
  return result(vm, r.v);
}

// vqx/vm/Big.modPow([B[B[B)[B
NativeOutcome n_Big_modPow(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId base_ref = arg_ref(args, 0);
  ObjId exponent_ref = arg_ref(args, 1);
  ObjId modulus_ref = arg_ref(args, 2);
  Computing gmp;
  Mpz base, exponent, m, r;
  if (!read_value(vm, base_ref, base.v) || !read_value(vm, exponent_ref, exponent.v) ||
      !read_value(vm, modulus_ref, m.v)) {
    return throw_null_pointer(vm, caller);
  }
  if (mpz_sgn(m.v) <= 0) return throw_outcome(vm, caller, kArithmetic, "BigInteger: modulus not positive");
  if (auto refused = refuse_beyond(vm, caller, bit_length(m.v))) return *refused;
  if (mpz_sgn(exponent.v) >= 0) {
    mpz_mod(base.v, base.v, m.v);
  } else {
    Mpz inverse;
    if (!mod_inverse(inverse.v, base.v, m.v)) return throw_outcome(vm, caller, kArithmetic, "BigInteger not invertible.");
    mpz_swap(base.v, inverse.v);
    mpz_neg(exponent.v, exponent.v);
  }
  mpz_powm(r.v, base.v, exponent.v, m.v);
  mpz_mod(r.v, r.v, m.v);  // a modulus of 1 gives 0 whatever the power
  return result(vm, r.v);
}

// vqx/vm/Big.compare([B[B)I
NativeOutcome n_Big_compare(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId a_ref = arg_ref(args, 0);
  ObjId b_ref = arg_ref(args, 1);
  Computing gmp;
  Mpz a, b;
  if (!read_value(vm, a_ref, a.v) || !read_value(vm, b_ref, b.v)) return throw_null_pointer(vm, caller);
  int c = mpz_cmp(a.v, b.v);
  return NativeOutcome::make_int(c < 0 ? -1 : c > 0 ? 1 : 0);
}

// vqx/vm/Big.shift([BI)[B
NativeOutcome n_Big_shift(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId value = arg_ref(args, 0);
  int32_t n = arg_int(args, 1);
  Computing gmp;
  Mpz z, r;
  if (!read_value(vm, value, z.v)) return throw_null_pointer(vm, caller);
  uint64_t bits = bit_length(z.v);
  if (n >= 0) {
    if (auto refused = refuse_beyond(vm, caller, bits == 0 ? 0 : bits + uint64_t(n))) return *refused;
    mpz_mul_2exp(r.v, z.v, uint64_t(n));
  } else {
    if (auto refused = refuse_beyond(vm, caller, bits)) return *refused;
    mpz_fdiv_q_2exp(r.v, z.v, uint64_t(-int64_t(n)));  // Integer.MIN_VALUE shifts by 2^31
  }
  return result(vm, r.v);
}

}  // namespace kv
