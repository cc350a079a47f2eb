// The parser over real class files: every class of the host JDK's java.base module, extracted
// at test time with the JDK's own jmod, and a sample of them checked against `javap -v -p`.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "classfile.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Single quotes stop the shell from expanding anything inside them. An embedded quote closes the
// string, adds an escaped quote and opens it again, so it's becomes 'it'\''s'.
std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Opening at the end makes tellg give the file size, so the buffer is allocated once; the seek
// back to 0 must come before the read. A file that cannot be opened yields an empty vector, not an
// error.
std::vector<uint8_t> read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary | std::ios::ate);
  std::vector<uint8_t> bytes(in ? static_cast<size_t>(in.tellg()) : 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// The JDK home: $JAVA_HOME when it has the tools, else the one javac on the PATH lives in.
fs::path find_jdk_home() {
  // The error_code overloads make a folder that cannot be examined count as lacking the tools
  // instead of throwing.
  auto has_tools = [](const fs::path& home) {
    std::error_code ec;
    return fs::exists(home / "bin" / "jmod", ec) && fs::exists(home / "bin" / "javap", ec) &&
           fs::exists(home / "jmods" / "java.base.jmod", ec);
  };
  // An unset, empty or unsuitable JAVA_HOME falls through to the PATH search.
  if (const char* env = std::getenv("JAVA_HOME"); env && *env && has_tools(env)) return env;
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::error_code ec;
    // canonical follows symbolic links, so a link such as /usr/bin/javac leads to the real bin
    // folder, and two parent_path calls then give the home. It also sets ec when the folder has no
    // javac, which moves the search on.
    const fs::path javac = fs::canonical(fs::path(dir) / "javac", ec);
    if (!ec && has_tools(javac.parent_path().parent_path())) {
      return javac.parent_path().parent_path();
    }
  }
  // An empty path is the "not found" answer that SetUpTestSuite turns into a skip.
  return {};
}

// Extracts java.base once and shares the result between the tests through static members. Suite
// setup only records its outcome in skip_ or error_; SetUp then applies it to each test.
class JavaBase : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    jdk_ = find_jdk_home();
    if (jdk_.empty()) {
      skip_ = "no JDK with bin/jmod, bin/javap and jmods/java.base.jmod (JAVA_HOME or javac on PATH)";
      return;
    }
    // mkdtemp replaces the six X characters in place, so the template must be a writable string.
    std::string tmpl = testing::TempDir() + "kv_java_base_XXXXXX";
    if (!mkdtemp(tmpl.data())) {
      error_ = "cannot create a temporary folder under " + testing::TempDir();
      return;
    }
    // Set before the extraction so that TearDownTestSuite removes the folder even when a later
    // step fails.
    dir_ = tmpl;
    const std::string cmd = shell_quote((jdk_ / "bin" / "jmod").string()) + " extract --dir " +
                            shell_quote((dir_ / "x").string()) + " " +
                            shell_quote((jdk_ / "jmods" / "java.base.jmod").string()) +
                            " > /dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) {
      error_ = "jmod extract failed: " + cmd;
      return;
    }
    const fs::path root = dir_ / "x" / "classes";
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      if (e.is_regular_file() && e.path().extension() == ".class") {
        // The path is kept relative and with forward slashes, as in java/lang/Object.class,
        // because the test derives the expected internal class name from it.
        classes_.push_back(e.path().lexically_relative(root).generic_string());
      }
    }
    // Directory iteration has no defined order. Sorting makes the positions picked by the javap
    // sample repeatable.
    std::sort(classes_.begin(), classes_.end());
  }

  // The empty check covers a setup that ended before the folder was made, and the error_code keeps
  // a failed removal from throwing.
  static void TearDownTestSuite() {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  // A missing JDK skips the test, while a failed extraction fails it. Either way the test body
  // does not run.
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    ASSERT_TRUE(error_.empty()) << error_;
  }

  static fs::path class_path(const std::string& relative) { return dir_ / "x" / "classes" / relative; }

  static inline fs::path jdk_;
  static inline fs::path dir_;
  static inline std::string skip_;
  static inline std::string error_;
  static inline std::vector<std::string> classes_;  // relative to the classes folder, sorted
};

// Resolves every reference javac writes: names, member refs, descriptors.
std::string check_references(const ClassFile& cf) {
  // Returns an empty string when all is well, otherwise a description of the first problem found.
  const ConstantPool& pool = cf.constant_pool;
  // Index 0 is never a valid constant, so the walk starts at 1. Unusable slots, such as the one
  // after a long or double, reach the default case.
  for (size_t i = 1; i < pool.size(); ++i) {
    const auto index = static_cast<uint16_t>(i);
    std::string failure;
    switch (pool[i].kind) {
      case ConstantKind::Class:
        if (auto r = class_name(pool, index); !r) failure = r.error().message;
        break;
      case ConstantKind::Fieldref:
      case ConstantKind::Methodref:
      case ConstantKind::InterfaceMethodref:
        if (auto r = member_ref(pool, index); !r) failure = r.error().message;
        break;
      case ConstantKind::NameAndType:
        if (auto r = name_and_type(pool, index); !r) failure = r.error().message;
        break;
      case ConstantKind::String:
        // Unlike the helpers above, utf8_text is given the index of the text itself, which a
        // String entry holds in a.
        if (auto r = utf8_text(pool, pool[i].a); !r) failure = r.error().message;
        break;
      default:
        break;
    }
    if (!failure.empty()) return "#" + std::to_string(i) + ": " + failure;
  }
  if (auto r = super_class_name(cf); !r) return r.error().message;
  if (auto r = interface_names(cf); !r) return r.error().message;
  for (const Member& f : cf.fields) {
    auto names = member_names(cf, f);
    if (!names) return names.error().message;
    // The second part of the result is where parsing stopped. It must be the end of the text: "II"
    // would parse as an int but stop at 1 of 2, and so count as a failure.
    auto type = parse_field_type(names->second, 0);
    if (!type || type->second != names->second.size()) {
      return "field descriptor " + std::string(names->second);
    }
  }
  for (const Member& m : cf.methods) {
    auto names = member_names(cf, m);
    if (!names) return names.error().message;
    if (!parse_method_descriptor(names->second)) return "method descriptor " + std::string(names->second);
    // Only the last method is looked up, which makes the search pass all the others. Comparing
    // addresses also shows that no earlier method was taken for it.
    if (&m == &cf.methods.back() && find_declared_method(cf, names->first, names->second) != &m) {
      return "find_declared_method " + std::string(names->first);  // searched past all others
    }
    const bool bodiless = m.access_flags & 0x0500;  // native or abstract
    // The two flags must differ: a method either is native or abstract, or has code. Equal values
    // mean a body where none is allowed, or none where one is needed.
    if (bodiless == m.code.has_value()) return "Code of " + std::string(names->first);
  }
  return {};
}

// Problems are collected instead of asserted one by one, so a single bad class does not hide how
// many others fail.
TEST_F(JavaBase, EveryClassParsesAndItsReferencesResolve) {
  // Without this, an extraction that produced few or no classes would let the loop pass having
  // checked almost nothing.
  ASSERT_GT(classes_.size(), 1000u);
  std::vector<std::string> failures;
  for (const std::string& relative : classes_) {
    auto cf = parse_class_file(read_bytes(class_path(relative)));
    if (!cf) {
      failures.push_back(relative + ": " + cf.error().message);
      continue;
    }
    // 45 is the lowest class file major version and 69 is that of Java 25. Running against a JDK
    // with newer class files needs a higher upper bound.
    if (cf->major_version < 45 || cf->major_version > 69) failures.push_back(relative + ": version");
    const std::string problem = check_references(*cf);
    if (!problem.empty()) failures.push_back(relative + ": " + problem);
    if (relative != "module-info.class") {
      const std::string want = relative.substr(0, relative.size() - 6);  // without ".class"
      auto name = class_name(cf->constant_pool, cf->this_class);
      if (!name || *name != want) failures.push_back(relative + ": this_class");
    }
  }
  // The message is evaluated only when the expectation fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(failures.empty()) << failures.size() << " failures, first: " << failures.front();
}

// ---- javap's view ----

// A constant as javap prints it: kind name and the rest of the line.
struct JavapConstant {
  std::string kind;
  std::string value;
};

// Filled over several lines: the declaration creates the record, and the descriptor and flags
// lines that follow complete the latest one.
struct JavapMember {
  std::string declaration;
  std::string descriptor;
  uint16_t flags = 0;
};

struct JavapClass {
  std::map<std::string, std::string> header;  // "minor version" -> "0", "this_class" -> "#7"...
  // Keyed by constant index, because the numbering has gaps: the slot after a long or double is
  // not listed.
  std::map<int, JavapConstant> pool;
  std::vector<JavapMember> members;  // fields, then methods
  std::optional<std::string> source_file;
};

// Removes spaces and carriage returns only. Both sides of a Utf8 comparison pass through it, so
// trailing spaces do not count as a difference.
std::string rtrim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

// Splits `javap -v -p` output of several classes into one record per "Classfile" path.
std::map<std::string, JavapClass> parse_javap(const std::string& out) {
  std::map<std::string, JavapClass> classes;
  // Stays null until the first "Classfile" line, so warnings printed before it are dropped. Later
  // insertions into a std::map do not move its elements, which keeps the pointer valid.
  JavapClass* cur = nullptr;
  enum { Header, Pool, Members, Tail } section = Header;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Classfile ", 0) == 0) {
      // The path is normalised here because the test looks records up by a path normalised in the
      // same way.
      cur = &classes[fs::path(line.substr(10)).lexically_normal().string()];
      section = Header;
      continue;
    }
    if (!cur) continue;
    if (line == "Constant pool:") {
      section = Pool;
    } else if (line == "{") {
      section = Members;
    } else if (line == "}") {
      section = Tail;
    } else if (section == Header) {
      // "  minor version: 0", "  this_class: #7   // x", "  interfaces: 0, fields: 1, ..."
      std::string item;
      // The trailing comment is cut before splitting at commas. "  this_class: #7   // x" then
      // gives the key "this_class" and the value "#7", and the line of counts gives one entry per
      // count.
      std::istringstream parts(line.substr(0, line.find("//")));
      while (std::getline(parts, item, ',')) {
        const size_t colon = item.find(':');
        // Pieces without a colon are the tail of a list, such as the second flag name in "flags:
        // (0x0021) ACC_PUBLIC, ACC_SUPER".
        if (colon == std::string::npos) continue;
        const size_t start = item.find_first_not_of(' ');
        std::string value = item.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        cur->header[item.substr(start, colon - start)] = rtrim(value);
      }
    } else if (section == Pool) {
      // "   #7 = Class              #8             // java/lang/Object": the value starts
      // in a fixed column after the kind.
      const size_t eq = line.find(" = ");
      const size_t hash = line.find('#');
      // An entry has its # before the equals sign. A # found only after it belongs to a value, not
      // to an index.
      if (eq == std::string::npos || hash == std::string::npos || hash > eq) continue;
      const int index = std::stoi(line.substr(hash + 1, eq - hash - 1));
      const size_t kind_end = line.find(' ', eq + 3);
      JavapConstant c;
      c.kind = line.substr(eq + 3, kind_end == std::string::npos ? std::string::npos : kind_end - eq - 3);
      // The longest kind name, InterfaceMethodref, has 18 letters, and one space follows the
      // column. Using the fixed offset rather than the next non-space character preserves leading
      // spaces in a Utf8 value.
      const size_t value_at = eq + 3 + 19;
      c.value = line.size() > value_at ? rtrim(line.substr(value_at)) : "";
      cur->pool[index] = c;
    } else if (section == Members) {
      // Exactly two spaces of indentation mark a declaration; deeper lines are details of the
      // member above.
      if (line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] != ' ') {
        cur->members.push_back({rtrim(line.substr(2)), "", 0});
      } else if (!cur->members.empty() && line.rfind("    descriptor: ", 0) == 0) {
        cur->members.back().descriptor = rtrim(line.substr(16));
      } else if (!cur->members.empty() && line.rfind("    flags: (0x", 0) == 0) {
        cur->members.back().flags = static_cast<uint16_t>(std::stoul(line.substr(14, 4), nullptr, 16));
      }
    } else if (section == Tail && line.rfind("SourceFile: \"", 0) == 0) {
      // The prefix with its opening quote is 13 characters and the closing quote is one more. For
      // "Math.java" the line has 23 characters, and 23 - 14 leaves the 9 of the name.
      cur->source_file = line.substr(13, line.size() - 14);
    }
  }
  return classes;
}

// The member name in a javap declaration: "public int hashCode();", "java.lang.Object();"
// for a constructor, "static {};" for the class initialiser, "int[] table;" for a field.
std::string declared_name(const std::string& declaration, bool method) {
  if (declaration == "static {};") return "<clinit>";
  std::string head = method ? declaration.substr(0, declaration.find('(')) : declaration;
  if (!method && !head.empty() && head.back() == ';') head.pop_back();
  // With no space in the text, rfind gives npos and adding 1 wraps to 0, so the whole head is the
  // name. A constructor without modifiers takes this path.
  const std::string name = head.substr(head.rfind(' ') + 1);
  // A method name cannot contain a dot, so a dot means the qualified class name that javap prints
  // for a constructor.
  return method && name.find('.') != std::string::npos ? "<init>" : name;
}

// Our text as javap prints a Utf8 constant: Java escapes, \uXXXX for ISO controls, and '?' for
// an unpaired surrogate in its UTF-8 output.
std::string javap_text(const Utf8& u) {
  // Works on UTF-16 units because class files store a character above U+FFFF as two surrogates,
  // which must be joined before being written as UTF-8.
  const std::vector<uint16_t> units = utf16_units(u);
  std::string out;
  auto put = [&](uint32_t cp) {
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  };
  for (size_t i = 0; i < units.size(); ++i) {
    const uint32_t c = units[i];
    // Each continue here belongs to the for loop, so an escaped character skips the range tests
    // below.
    switch (c) {
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '"': out += "\\\""; continue;
      case '\'': out += "\\'"; continue;
      case '\\': out += "\\\\"; continue;
      default: break;
    }
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
               units[i + 1] <= 0xDFFF) {
      // For D83D DE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra increment then skips
      // the low surrogate, which would otherwise be printed as '?'.
      put(0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      out += '?';
    } else {
      put(c);
    }
  }
  // parse_javap trims the values it reads, so this side must be trimmed too.
  return rtrim(out);
}

// The enum value is the index into the table, so the names must stay in the order of the
// ConstantKind values.
const char* kind_name(ConstantKind k) {
  static const char* const kNames[] = {
      "Unusable", "Utf8", "Integer", "Float", "Long", "Double", "Class", "String", "Fieldref",
      "Methodref", "InterfaceMethodref", "NameAndType", "MethodHandle", "MethodType", "Dynamic",
      "InvokeDynamic", "Module", "Package"};
  return kNames[static_cast<size_t>(k)];
}

// Our entry's payload in javap's notation ("#7", "#3.#9", "6:#60", "1.5f" parsed back...).
bool same_value(const Constant& c, const std::string& text) {
  auto strip = [&](char suffix) {
    return !text.empty() && text.back() == suffix ? text.substr(0, text.size() - 1) : text;
  };
  unsigned a = 0, b = 0;
  char tail = 0;
  switch (c.kind) {
    case ConstantKind::Utf8: return javap_text(*c.utf8) == text;
    case ConstantKind::Integer: return std::to_string(c.int_value()) == text;
    case ConstantKind::Long: return std::to_string(c.long_value()) + "l" == text;
    case ConstantKind::Float: {
      const std::string t = strip('f');
      // NaN has many bit patterns and the text does not say which, so any NaN matches. Other
      // values are compared bit by bit, which tells -0.0 from 0.0.
      if (t == "NaN") return std::isnan(c.float_value());
      const float v = std::strtof(t.c_str(), nullptr);  // also reads Infinity
      return std::bit_cast<uint32_t>(v) == std::bit_cast<uint32_t>(c.float_value());
    }
    case ConstantKind::Double: {
      const std::string t = strip('d');
      if (t == "NaN") return std::isnan(c.double_value());
      const double v = std::strtod(t.c_str(), nullptr);
      return std::bit_cast<uint64_t>(v) == std::bit_cast<uint64_t>(c.double_value());
    }
    case ConstantKind::Class:
    case ConstantKind::String:
    case ConstantKind::MethodType:
    case ConstantKind::Module:
    case ConstantKind::Package:
      // The character after the number shows that it stands alone: nothing or a space is accepted,
      // while "#3.#9" leaves a '.' in tail and is rejected.
      return std::sscanf(text.c_str(), "#%u%c", &a, &tail) >= 1 && a == c.a && (tail == 0 || tail == ' ');
    case ConstantKind::Fieldref:
    case ConstantKind::Methodref:
    case ConstantKind::InterfaceMethodref:
      return std::sscanf(text.c_str(), "#%u.#%u", &a, &b) == 2 && a == c.a && b == c.b;
    case ConstantKind::NameAndType:
    case ConstantKind::Dynamic:
    case ConstantKind::InvokeDynamic:
      return std::sscanf(text.c_str(), "#%u:#%u", &a, &b) == 2 && a == c.a && b == c.b;
    case ConstantKind::MethodHandle:
      // The first number is the reference kind, not a pool index, so it has no #: "6:#60" must
      // match a = 6 and b = 60.
      return std::sscanf(text.c_str(), "%u:#%u", &a, &b) == 2 && a == c.a && b == c.b;
    case ConstantKind::Unusable: return false;
  }
  return false;
}

// Compares one parsed class with its javap record and adds the constant kinds met to kinds_seen,
// which builds up over the whole sample. A header key that javap did not print makes at() throw.
void expect_agrees_with_javap(const ClassFile& cf, const JavapClass& jp,
                              std::set<ConstantKind>& kinds_seen) {
  EXPECT_EQ(jp.header.at("minor version"), std::to_string(cf.minor_version));
  EXPECT_EQ(jp.header.at("major version"), std::to_string(cf.major_version));
  EXPECT_EQ(jp.header.at("this_class"), "#" + std::to_string(cf.this_class));
  EXPECT_EQ(jp.header.at("super_class"), "#" + std::to_string(cf.super_class));
  EXPECT_EQ(jp.header.at("interfaces"), std::to_string(cf.interfaces.size()));
  EXPECT_EQ(jp.header.at("fields"), std::to_string(cf.fields.size()));
  EXPECT_EQ(jp.header.at("methods"), std::to_string(cf.methods.size()));
  // Skips "(0x" and reads four hex digits, so "(0x0021) ACC_PUBLIC" gives 33.
  EXPECT_EQ(std::stoul(jp.header.at("flags").substr(3, 4), nullptr, 16), cf.access_flags);

  size_t usable = 0;
  for (size_t i = 1; i < cf.constant_pool.size(); ++i) {
    const Constant& c = cf.constant_pool[i];
    if (c.kind == ConstantKind::Unusable) continue;
    ++usable;
    kinds_seen.insert(c.kind);
    auto it = jp.pool.find(static_cast<int>(i));
    if (it == jp.pool.end()) {
      ADD_FAILURE() << "javap has no #" << i;
      continue;
    }
    EXPECT_EQ(it->second.kind, kind_name(c.kind)) << "#" << i;
    EXPECT_TRUE(same_value(c, it->second.value))
        << "#" << i << " javap: " << it->second.value << " ours: " << constant_debug(c);
  }
  // The loop finds entries that javap lacks; equal counts also rule out entries that only javap
  // has.
  EXPECT_EQ(jp.pool.size(), usable);

  // Fatal, because the loop below indexes both lists by the same position.
  ASSERT_EQ(jp.members.size(), cf.fields.size() + cf.methods.size());
  for (size_t i = 0; i < jp.members.size(); ++i) {
    // javap lists fields before methods. With two fields, i = 2 is therefore methods[0].
    const bool method = i >= cf.fields.size();
    const Member& m = method ? cf.methods[i - cf.fields.size()] : cf.fields[i];
    const JavapMember& want = jp.members[i];
    SCOPED_TRACE(want.declaration);
    auto names = member_names(cf, m);
    ASSERT_TRUE(names) << names.error().message;
    EXPECT_EQ(names->first, declared_name(want.declaration, method));
    EXPECT_EQ(names->second, want.descriptor);
    EXPECT_EQ(m.access_flags, want.flags);
  }

  if (cf.source_file) {
    EXPECT_EQ(*utf8_text(cf.constant_pool, *cf.source_file), jp.source_file.value_or("<none>"));
  } else {
    EXPECT_EQ(jp.source_file, std::nullopt);
  }
}

TEST_F(JavaBase, ASampleAgreesWithJavap) {
  // Every twentieth of the sorted list, and classes that between them hold every constant kind
  // javac writes (Module and Package only appear in module-info).
  std::set<std::string> sample = {"module-info.class", "java/lang/Math.class",
                                  "java/lang/Character.class", "java/lang/invoke/StringConcatFactory.class",
                                  "java/lang/Object.class"};
  constexpr size_t kSpread = 20;
  // Multiplying before dividing spaces the picks evenly: 7000 classes give positions 0, 350 and so
  // on up to 6650. The set absorbs any pick already named above.
  for (size_t i = 0; i < kSpread; ++i) sample.insert(classes_[i * classes_.size() / kSpread]);

  // The encoding options make javap write UTF-8 whatever the locale, which is what javap_text
  // produces. One command covers the whole sample, so only one JVM is started.
  std::string cmd = shell_quote((jdk_ / "bin" / "javap").string()) +
                    " -J-Dsun.stdout.encoding=UTF-8 -J-Dfile.encoding=UTF-8 -v -p";
  for (const std::string& relative : sample) {
    ASSERT_TRUE(fs::exists(class_path(relative))) << relative;
    cmd += " " + shell_quote(class_path(relative).string());
  }
  const fs::path out_file = dir_ / "javap.txt";
  cmd += " > " + shell_quote(out_file.string()) + " 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const std::vector<uint8_t> out = read_bytes(out_file);
  const auto javap = parse_javap(std::string(out.begin(), out.end()));

  std::set<ConstantKind> kinds_seen;
  for (const std::string& relative : sample) {
    SCOPED_TRACE(relative);
    auto cf = parse_class_file(read_bytes(class_path(relative)));
    ASSERT_TRUE(cf) << cf.error().message;
    // The key must be built exactly as parse_javap builds it from the "Classfile" line.
    auto it = javap.find(class_path(relative).lexically_normal().string());
    ASSERT_NE(it, javap.end()) << "no javap output";
    expect_agrees_with_javap(*cf, it->second, kinds_seen);
  }
  // Guards the sample itself: a kind that no sampled class holds would otherwise go uncompared
  // without notice. Dynamic is not required, though it is compared where it occurs.
  for (ConstantKind k :
       {ConstantKind::Utf8, ConstantKind::Integer, ConstantKind::Float, ConstantKind::Long,
        ConstantKind::Double, ConstantKind::Class, ConstantKind::String, ConstantKind::Fieldref,
        ConstantKind::Methodref, ConstantKind::InterfaceMethodref, ConstantKind::NameAndType,
        ConstantKind::MethodHandle, ConstantKind::MethodType, ConstantKind::InvokeDynamic,
        ConstantKind::Module, ConstantKind::Package}) {
    EXPECT_TRUE(kinds_seen.count(k)) << "the sample holds no " << kind_name(k);
  }
}

}  // namespace
}  // namespace kv
