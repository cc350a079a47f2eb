/*
 * Walks a method's bytecode from pc 0 and writes one line for each instruction until the code ends
 * or a byte cannot be decoded. disassemble first settles the instruction's length and only then
 * reads the operands, since render_operands makes no bounds checks of its own. Both write into a
 * Line, which carries the pc so that relative branch offsets can be printed as absolute ones. Pool
 * operands go through render_constant, where a failed lookup becomes text instead of stopping the
 * listing.
 */
#include "vm/disasm.h"

#include <charconv>
#include <cstdio>
#include <span>
#include <string_view>

#include "vm/opcodes.h"

namespace kv {
namespace {

using Bytes = std::span<const uint8_t>;

// A byte operand prints as a number too, since to_chars treats uint8_t and int8_t as integers, not
// characters. Floating-point values get the shortest text that reads back to the same value.
template <class T>
std::string number(T v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc{} ? std::string(buf, end) : "?";
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  // The bytes are taken as unsigned so that UTF-8 bytes from 0x80 up fail the < 0x20 test and pass
  // through unchanged; as negative chars they would be escaped like control characters.
  for (unsigned char ch : text) {
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (ch < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", ch);
          out += buf;
        } else {
          out += static_cast<char>(ch);
        }
    }
  }
  return out + "\"";
}

std::string render_constant(const ConstantPool& pool, uint16_t index) {
  auto failed = [](const ClassFormatError& e) { return "<" + e.message + ">"; };
  auto entry = constant_at(pool, index);
  if (!entry) return failed(entry.error());
  const Constant& c = **entry;
  switch (c.kind) {
    case ConstantKind::Integer: return number(c.int_value());
    case ConstantKind::Float: return number(c.float_value()) + "f";
    case ConstantKind::Long: return number(c.long_value()) + "L";
    case ConstantKind::Double: return number(c.double_value());
    // class_name takes the index of the Class entry itself, whereas utf8_text below needs c.a, the
    // index of the text that the String entry points to.
    case ConstantKind::Class: {
      auto name = class_name(pool, index);
      return name ? std::string(*name) : failed(name.error());
    }
    case ConstantKind::String: {
      auto text = utf8_text(pool, c.a);
      return text ? quoted(*text) : failed(text.error());
    }
    case ConstantKind::Fieldref:
    case ConstantKind::Methodref:
    case ConstantKind::InterfaceMethodref: {
      auto ref = member_ref(pool, index);
      if (!ref) return failed(ref.error());
      return std::string(ref->class_name) + "." + std::string(ref->name) + ":" +
             std::string(ref->descriptor);
    }
    default: return constant_debug(c);
  }
}

std::string_view array_type(uint8_t atype) {
  static constexpr std::string_view kNames[] = {"boolean", "char", "float", "double",
                                                "byte",    "short", "int",  "long"};
  // Codes 4 to 11 map to table slots 0 to 7, so 10 gives kNames[6], int. For other codes the view
  // is empty and the caller prints the raw number.
  return atype >= 4 && atype <= 11 ? kNames[atype - 4] : std::string_view{};
}

const FastScanEntry* fastscan_entry(const Code& code, size_t pc) {
  for (const FastScanEntry& e : code.fastscan) {
    if (e.pc == pc) return &e;
  }
  return nullptr;
}

struct Line {
  Bytes code;
  const ConstantPool* pool;
  size_t pc;
  std::string out;

  void add(std::string_view text) { out += ' '; out += text; }
  void pool_ref(uint16_t index) {
    // Appended, not "#" + number: GCC 12's Release build (-O3, -Werror) takes that form for an
    // overlapping copy (-Wrestrict).
    out += " #";
    out += number(index);
    if (pool) add(render_constant(*pool, index));
  }
  // The sum is made in 64 bits and signed, so a branch to before the code prints as it is: pc 10
  // with offset -14 gives -4.
  void target(int64_t offset) { add(number(static_cast<int64_t>(pc) + offset)); }
  void case_target(std::string_view label, int32_t offset) {
    add(std::string(label) + ": " + number(static_cast<int64_t>(pc) + offset));
  }
};

void render_operands(Line& l, uint8_t byte) {
  Bytes code = l.code;
  const size_t pc = l.pc;
  switch (static_cast<Op>(byte)) {
    case Op::Bipush: l.add(number(static_cast<int8_t>(code[pc + 1]))); return;
    case Op::Sipush: l.add(number(static_cast<int16_t>(u16_at(code, pc + 1)))); return;
    case Op::Ldc: l.pool_ref(code[pc + 1]); return;
    case Op::Iload: case Op::Lload: case Op::Fload: case Op::Dload: case Op::Aload:
    case Op::Istore: case Op::Lstore: case Op::Fstore: case Op::Dstore: case Op::Astore:
    case Op::Ret:
      l.add(number(code[pc + 1]));
      return;
    case Op::Iinc:
      l.add(number(code[pc + 1]));
      l.add(number(static_cast<int8_t>(code[pc + 2])));
      return;
    case Op::Ifeq: case Op::Ifne: case Op::Iflt: case Op::Ifge: case Op::Ifgt: case Op::Ifle:
    case Op::IfIcmpeq: case Op::IfIcmpne: case Op::IfIcmplt: case Op::IfIcmpge:
    case Op::IfIcmpgt: case Op::IfIcmple: case Op::IfAcmpeq: case Op::IfAcmpne:
    case Op::Goto: case Op::Jsr: case Op::Ifnull: case Op::Ifnonnull:
      l.target(static_cast<int16_t>(u16_at(code, pc + 1)));
      return;
    case Op::GotoW: case Op::JsrW: l.target(s32_at(code, pc + 1)); return;
    case Op::LdcW: case Op::Ldc2W: case Op::Getstatic: case Op::Putstatic: case Op::Getfield:
    case Op::Putfield: case Op::Invokevirtual: case Op::Invokespecial: case Op::Invokestatic:
    case Op::Invokedynamic: case Op::New: case Op::Anewarray: case Op::Checkcast:
    case Op::Instanceof:
      l.pool_ref(u16_at(code, pc + 1));
      return;
    case Op::Invokeinterface:
      l.pool_ref(u16_at(code, pc + 1));
      l.add(number(code[pc + 3]));  // argument count
      return;
    case Op::Multianewarray:
      l.pool_ref(u16_at(code, pc + 1));
      l.add(number(code[pc + 3]));  // dimensions
      return;
    case Op::Newarray: {
      std::string_view type = array_type(code[pc + 1]);
      l.add(type.empty() ? number(code[pc + 1]) : std::string(type));
      return;
    }
    case Op::Tableswitch: {
      // The operands start at the next multiple of four after the opcode. For pc 5, at is 8: the
      // default offset lies at 8, low at 12, high at 16 and the jump offsets from 20. For pc 7 it
      // is also 8, with no padding.
      const size_t at = (pc & ~size_t{3}) + 4;
      const int32_t low = s32_at(code, at + 4), high = s32_at(code, at + 8);
      l.add("[" + number(low) + ".." + number(high) + "]");
      // The key is 64 bits wide because high may be the largest int32_t, and a 32-bit key could
      // not step past it to end the loop.
      for (int64_t key = low; key <= high; ++key) {
        l.case_target(number(key), s32_at(code, at + 12 + 4 * static_cast<size_t>(key - low)));
      }
      l.case_target("default", s32_at(code, at));
      return;
    }
    case Op::Lookupswitch: {
      const size_t at = (pc & ~size_t{3}) + 4;
      const int32_t npairs = s32_at(code, at + 4);
      // Each pair takes eight bytes, the key and then its offset: with at 8, pair 1 has its key at
      // 24 and its offset at 28.
      for (size_t i = 0; i < static_cast<size_t>(npairs); ++i) {
        l.case_target(number(s32_at(code, at + 8 + 8 * i)), s32_at(code, at + 12 + 8 * i));
      }
      l.case_target("default", s32_at(code, at));
      return;
    }
    case Op::Wide: {
      const uint8_t w = code[pc + 1];
      l.add(opcode_name(w));
      l.add(number(u16_at(code, pc + 2)));
      // Under wide both iinc operands are 16 bits, so the signed step sits at pc + 4, after the
      // index at pc + 2.
      if (w == static_cast<uint8_t>(Op::Iinc)) l.add(number(static_cast<int16_t>(u16_at(code, pc + 4))));
      return;
    }
    // The fold cases break where the others return, so that they share the skip count added at the
    // end. That count is the byte at pc + 1, which is why the value starts at pc + 2.
    case Op::FoldI8: l.add(number(static_cast<int8_t>(code[pc + 2]))); break;
    case Op::FoldI16: l.add(number(static_cast<int16_t>(u16_at(code, pc + 2)))); break;
    case Op::FoldI32: l.add(number(s32_at(code, pc + 2))); break;
    default: return;
  }
  l.add("skip " + number(code[pc + 1]));  // the fold pseudo-instructions
}

}  // namespace

std::string disassemble(const Code& code, const ConstantPool* pool) {
  const Bytes bytes(code.code);
  std::string text;
  size_t pc = 0;
  while (pc < bytes.size()) {
    const uint8_t byte = bytes[pc];
    Line line{bytes, pool, pc, number(pc) + ":"};
    std::optional<size_t> length;
    if (byte == static_cast<uint8_t>(Op::Fastscan)) {
      // 0xFE stands on the opcode byte of an aload; only its entry says which form.
      const FastScanEntry* entry = fastscan_entry(code, pc);
      const bool aload = entry && entry->replaced_opcode == static_cast<uint8_t>(Op::Aload);
      const bool short_aload = entry && entry->replaced_opcode >= static_cast<uint8_t>(Op::Aload0) &&
                               entry->replaced_opcode <= static_cast<uint8_t>(Op::Aload3);
      // The two-byte form is accepted only when its index byte lies in the code, since bytes[pc +
      // 1] is read below. Otherwise, or when the entry is missing or records another opcode,
      // length stays empty and the listing ends at this byte.
      if ((aload && pc + 1 < bytes.size()) || short_aload) {
        length = aload ? 2 : 1;
        line.add(opcode_name(byte));
        line.add(opcode_name(entry->replaced_opcode));
        if (aload) line.add(number(bytes[pc + 1]));
        line.add("found " + number(entry->found_pc));
        line.add("exhausted " + number(entry->exhausted_pc));
      }
    } else {
      length = instruction_length(bytes, pc);
      if (length) {
        line.add(opcode_name(byte));
        render_operands(line, byte);
      }
    }
    if (!length) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02x", byte);
      line.add(is_assigned(byte) ? std::string(opcode_name(byte)) : std::string(hex));
      line.add(!is_assigned(byte)                     ? "<unassigned opcode>"
               : byte == static_cast<uint8_t>(Op::Fastscan) ? "<no fastscan entry>"
                                                              : "<cannot be decoded>");
      text += line.out + "\n";
      break;
    }
    text += line.out + "\n";
    pc += *length;
  }
  return text;
}

}  // namespace kv
