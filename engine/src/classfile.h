// Class files: parsing one class file's bytes into a ClassFile (constant pool, flags, names,
// interfaces, fields and methods with the Code, ConstantValue and SourceFile attributes), the
// constant-pool accessors through which the machine reads names and references, and the
// field and method descriptor parsers. Pure: no machine state, any thread.
//
// Indices inside constant-pool entries are stored as read and checked only when an accessor
// follows them. Every failure is a ClassFormatError carrying one text that reads as a sentence.
// Texts handed out as string_view point into the shared Utf8 records, so they stay valid while
// any copy of the pool holding those records lives, also after the ClassFile is moved.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "result.h"

namespace kv {

struct ClassFormatError {
  std::string message;
};

template <class T>
using ParseResult = Result<T, ClassFormatError>;

struct Utf8 {
  std::string text;                            // valid UTF-8
  std::optional<std::vector<uint16_t>> utf16;  // kept only when text cannot hold the units
};

enum class ConstantKind : uint8_t {
  Unusable = 0, Utf8, Integer, Float, Long, Double, Class, String, Fieldref, Methodref,
  InterfaceMethodref, NameAndType, MethodHandle, MethodType, Dynamic, InvokeDynamic, Module,
  Package,
};

struct Constant {
  ConstantKind kind = ConstantKind::Unusable;
  // Integer, Float bits, Long, Double bits; for the index kinds: a = first u16 (class, name,
  // bootstrap, kind of a MethodHandle, the single index of Class/String/MethodType/Module/
  // Package), b = second u16 (name_and_type, descriptor, reference of a MethodHandle).
  int64_t number = 0;
  uint16_t a = 0;
  uint16_t b = 0;
  std::shared_ptr<const Utf8> utf8;  // Utf8 entries only

  int32_t int_value() const { return static_cast<int32_t>(number); }
  float float_value() const;
  int64_t long_value() const { return number; }
  double double_value() const;
};

// Debug rendering of an entry, as used in error texts: Class(7), Integer(-1),
// Fieldref { class: 3, name_and_type: 9 }, Utf8(Utf8 { text: "x", utf16: None }), Unusable.
std::string constant_debug(const Constant& c);

struct ExceptionEntry {
  uint16_t start_pc = 0;
  uint16_t end_pc = 0;
  uint16_t handler_pc = 0;
  uint16_t catch_type = 0;  // 0 = any exception
};

struct LineNumber {
  uint16_t start_pc = 0;
  uint16_t line_number = 0;
};

// One array-search loop found by the fastscan pass; empty after parsing.
struct FastScanEntry {
  uint32_t pc = 0;               // the loop body's first instruction, now 0xFE
  int32_t found_pc = 0;          // where the loop goes on when an element has the key
  int32_t exhausted_pc = 0;      // where it goes on when no element from the start index has it
  uint16_t array_local = 0;
  uint16_t index_local = 0;
  uint16_t key_local = 0;
  uint16_t field_index = 0;      // constant-pool index of the compared instance field
  uint8_t replaced_opcode = 0;   // aload (0x19) or aload_0..aload_3, run when the fast path does not apply
  uint8_t flags = 0;             // bit 0: null elements are passed over
};

// The operands of one quickened run of instructions (vm/quicken.h): locals a and b, a
// constant k, the run's length in bytes and, for a branch, its target from the run's start.
struct QuickStep {
  uint8_t a = 0;
  uint8_t b = 0;
  uint8_t len = 0;
  int8_t k = 0;
  int32_t jump = 0;
};

struct Code {
  std::vector<uint8_t> code;
  std::vector<ExceptionEntry> exception_table;
  std::vector<LineNumber> line_numbers;
  std::vector<FastScanEntry> fastscan;
  // What the interpreter runs: the bytecode once the load-time passes are done, followed by
  // one unassigned opcode, so that running off the end reaches a handler instead of costing a
  // test on every instruction (seal_code).
  std::vector<uint8_t> sealed;
  // The operand-stack depth before each instruction when the proof accepted the code (vm/proof.h),
  // empty otherwise; a frame whose depth agrees runs without per-instruction checks. Filled on
  // the method's first run, so that methods never run cost nothing.
  mutable std::vector<uint16_t> proven_depths;
  mutable bool proof_tried = false;
  // For proven code, a copy of `sealed` whose runs of instructions that run as one step start
  // with a private opcode, their operands at the run's pc in quick_steps (vm/quicken.h);
  // empty when nothing was quickened. Made once, so that a running frame's code stays put.
  mutable std::vector<uint8_t> quick;
  mutable std::vector<QuickStep> quick_steps;
  // For proven code, the locals each instruction may still load as references before it
  // writes them (vm/proof.h): one row of live_words 64-bit words per pc. Made on the first collection
  // that meets a frame of this code, so that only collections pay for it.
  mutable std::vector<uint64_t> live_locals;
  mutable uint32_t live_words = 0;
  mutable bool liveness_tried = false;
  uint16_t max_stack = 0;
  uint16_t max_locals = 0;
};

struct Member {
  std::optional<Code> code;
  std::optional<uint16_t> constant_value;
  uint16_t access_flags = 0;
  uint16_t name_index = 0;
  uint16_t descriptor_index = 0;
};

using ConstantPool = std::vector<Constant>;

struct ClassFile {
  ConstantPool constant_pool;
  std::vector<uint16_t> interfaces;
  std::vector<Member> fields;
  std::vector<Member> methods;
  std::optional<uint16_t> source_file;
  uint16_t minor_version = 0;
  uint16_t major_version = 0;
  uint16_t access_flags = 0;
  uint16_t this_class = 0;
  uint16_t super_class = 0;
};

// Big-endian cursor; every read checks that enough bytes remain and a failed read leaves the
// position where it was. Positions in errors count from the start of the cursor's bytes.
class ClassReader {
 public:
  explicit ClassReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  ParseResult<uint8_t> u1();
  ParseResult<uint16_t> u2();
  ParseResult<uint32_t> u4();
  ParseResult<std::span<const uint8_t>> bytes(size_t n);
  size_t position() const { return pos_; }
  size_t remaining() const { return bytes_.size() - pos_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

ParseResult<ClassFile> parse_class_file(std::span<const uint8_t> bytes);
ParseResult<std::vector<Member>> parse_member(ClassReader& reader, const ConstantPool& pool);

// Constant-pool accessors.
ParseResult<std::string_view> class_name(const ConstantPool& pool, uint16_t index);
struct MemberRef {
  std::string_view class_name;
  std::string_view name;
  std::string_view descriptor;
};
ParseResult<MemberRef> member_ref(const ConstantPool& pool, uint16_t index);
ParseResult<std::pair<std::string_view, std::string_view>> name_and_type(const ConstantPool& pool,
                                                                         uint16_t index);
ParseResult<const Constant*> constant_at(const ConstantPool& pool, uint16_t index);
ParseResult<std::string_view> utf8_text(const ConstantPool& pool, uint16_t index);
ParseResult<const Utf8*> utf8_entry(const ConstantPool& pool, uint16_t index);

std::vector<uint16_t> utf16_units(const Utf8& utf8);

// Class-file lookups.
ParseResult<std::optional<std::string_view>> super_class_name(const ClassFile& cf);
ParseResult<std::vector<std::string_view>> interface_names(const ClassFile& cf);
ParseResult<std::pair<std::string_view, std::string_view>> member_names(const ClassFile& cf,
                                                                        const Member& m);
const Member* find_declared_method(const ClassFile& cf, std::string_view name,
                                   std::string_view descriptor);

// Descriptors.
struct FieldType {
  enum Kind : uint8_t { Byte, Char, Double, Float, Int, Long, Short, Boolean, Object, Array };
  Kind kind = Int;
  std::string class_name;                    // Object
  std::shared_ptr<const FieldType> element;  // Array

  bool operator==(const FieldType& o) const;
};

struct MethodDescriptor {
  std::vector<FieldType> params;
  std::optional<FieldType> ret;  // absent for V
};

// Parses one field type at position; returns it and the position after it.
std::optional<std::pair<FieldType, size_t>> parse_field_type(std::string_view text, size_t position);
std::optional<MethodDescriptor> parse_method_descriptor(std::string_view text);

}  // namespace kv
