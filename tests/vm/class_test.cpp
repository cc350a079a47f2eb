// Class loading and linking over the embedded class library and small test jars.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "test_paths.h"
#include "vm/class.h"
#include "vm/class_path.h"
#include "vm/fatal.h"
#include "vm/vm.h"

namespace kv {
namespace {

// A minimal class file: version 52, the class and its superclass, optional interfaces, no
// members. Enough to build cycles, chains and misnamed files that javac cannot produce.
std::vector<uint8_t> tiny_class(const std::string& name, const std::string& super,
                                const std::vector<std::string>& interfaces = {}, uint16_t flags = 0x0021) {
  // Builds the bytes in class file order. Every multi-byte number is big-endian, as the format
  // demands, so the order of the calls below is the layout itself and none can be moved.
  std::vector<uint8_t> b;
  auto u1 = [&](uint32_t v) { b.push_back(uint8_t(v)); };
  // u1 keeps just the low 8 bits, so u2 can pass the whole value the second time: 0xCAFE becomes
  // CA, then FE. A value above 65535 would lose its high bits without notice.
  auto u2 = [&](uint32_t v) { u1(v >> 8); u1(v); };
  auto utf8 = [&](const std::string& s) { u1(1); u2(uint32_t(s.size())); b.insert(b.end(), s.begin(), s.end()); };
  u2(0xCAFE); u2(0xBABE);  // magic
  u2(0); u2(52);           // minor, major
  // The order of names fixes the constant pool indices used below. Name k takes entries 2k+1 and
  // 2k+2, so the class itself is Class entry #2, its superclass #4 and the first interface #6.
  std::vector<std::string> names = {name, super};
  names.insert(names.end(), interfaces.begin(), interfaces.end());
  // The format counts one more than the entries present, because index 0 is reserved. A class
  // without interfaces has 2 names and 4 entries, which gives 5.
  u2(uint32_t(names.size() * 2 + 1));  // constant_pool_count
  for (size_t k = 0; k < names.size(); ++k) {
    utf8(names[k]);             // #2k+1: Utf8 name
    u1(7); u2(uint32_t(2 * k + 1));  // #2k+2: Class -> #2k+1
  }
  u2(flags);
  u2(2);  // this_class
  // An empty superclass name writes 0, meaning no superclass, which the format keeps for
  // java/lang/Object. The pool still holds the empty name, so the indices of the interfaces do not
  // shift.
  u2(super.empty() ? 0 : 4);
  u2(uint32_t(interfaces.size()));
  // Interface i is names[i + 2], whose Class entry is 2 * (i + 2) + 2, or 6 + 2i.
  for (size_t i = 0; i < interfaces.size(); ++i) u2(uint32_t(6 + 2 * i));
  u2(0); u2(0); u2(0);  // fields, methods, attributes
  return b;
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector instead of an error, so the caller has to
  // check what it makes of the bytes.
  return {std::istreambuf_iterator<char>(in), {}};
}

// Each test gets a fresh Vm with the embedded library as its boot path and an empty application
// path, so loaded classes and member ids do not carry over between tests. The helpers append to
// the application path and must run before the loads that need those classes.
class ClassLoading : public ::testing::Test {
 protected:
  void SetUp() override { vm.class_path.boot = open_classlib(); }

  void use_fixture_jar() {
    auto jar = open_jar_bytes(read_file(test::fixtures_dir() + "/loading.jar"));
    // A failed ASSERT leaves just this helper, not the test that called it. The test then goes on
    // without the jar, and its loads of fx classes report failures as well.
    ASSERT_TRUE(jar.ok()) << jar.error();
    vm.class_path.app.push_back(*jar);
  }

  // Keys are class names with slashes and no suffix. The key decides where the loader finds the
  // bytes, while the name inside the bytes may differ, which the misnamed file case relies on.
  void use_classes(std::map<std::string, std::vector<uint8_t>> files) {
    std::map<std::string, std::vector<uint8_t>> entries;
    for (auto& [name, bytes] : files) entries[name + ".class"] = std::move(bytes);
    vm.class_path.app.push_back(ClassPathEntry::in_memory(std::move(entries)));
  }

  // A failed load is recorded with its error text and gives 0, so the test runs on. When a test
  // fails, read the first report, as later ones may stem from that 0.
  uint32_t load(const std::string& name) {
    auto r = load_class(vm, name);
    EXPECT_TRUE(r.ok()) << name << ": " << (r.ok() ? "" : load_error_debug(r.error()));
    return r.ok() ? *r : 0;
  }

  // The word "loaded" cannot equal any expected text, since those have the form Kind("..."), so an
  // unexpected success shows up as a plain mismatch.
  std::string load_failure(const std::string& name) {
    auto r = load_class(vm, name);
    return r.ok() ? "loaded" : load_error_debug(r.error());
  }

  const ClassInfo& info(uint32_t cls) { return vm.classes[cls]; }

  Vm vm;
};

TEST_F(ClassLoading, LoadingTwiceGivesTheSameIndexAndAddsNothing) {
  uint32_t a = load("java/lang/Object");
  // Counted after the first load, because that one may bring in other classes too. The comparison
  // concerns the second load alone.
  size_t count = vm.classes.size();
  EXPECT_EQ(load("java/lang/Object"), a);
  EXPECT_EQ(vm.classes.size(), count);
  EXPECT_FALSE(info(a).super.has_value());
  EXPECT_EQ(*info(a).name, "java/lang/Object");
  // The record of loads in progress must be empty again when a load returns, after success as
  // after failure. The failure tests below check the same.
  EXPECT_TRUE(vm.loading.empty());
}

TEST_F(ClassLoading, HierarchyFieldLayoutsAndStaticDefaults) {
  use_fixture_jar();
  uint32_t base = load("fx/Base");
  uint32_t derived = load("fx/Derived");
  uint32_t shape = load("fx/Shape");
  uint32_t named = load("fx/Named");

  EXPECT_EQ(info(derived).super, base);
  ASSERT_EQ(info(derived).interfaces.size(), 1u);
  // A class lists just its direct interfaces: Derived holds Shape, and Named is reached through
  // Shape.
  EXPECT_EQ(info(derived).interfaces[0], shape);
  EXPECT_EQ(info(shape).interfaces, std::vector<uint32_t>{named});
  EXPECT_TRUE(info(shape).is_interface());
  // Loading runs no static initialiser, which is why the statics examined below hold nothing but
  // constants and zero values.
  EXPECT_EQ(info(base).init_state, ClassInitState::NotInitialised);

  // Instance slots: the superclass's first, then the class's own, each with its zero value.
  size_t a = field_slot(vm, derived, "a", "I");
  // A long or double takes one slot here, unlike in JVM locals: l is slot 1 and o follows at 2.
  size_t l = field_slot(vm, derived, "l", "J");
  size_t o = field_slot(vm, derived, "o", "Ljava/lang/Object;");
  size_t d = field_slot(vm, derived, "d", "D");
  size_t arr = field_slot(vm, derived, "arr", "[I");
  EXPECT_EQ((std::vector<size_t>{a, l, o, d, arr}), (std::vector<size_t>{0, 1, 2, 3, 4}));
  const auto& tmpl = info(derived).instance_template;
  ASSERT_EQ(tmpl.size(), 5u);
  EXPECT_EQ(value_text(tmpl[1]), "Long(0)");
  EXPECT_EQ(value_text(tmpl[2]), "Ref(ObjId(0))");
  EXPECT_EQ(value_text(tmpl[3]), "Double(0.0)");
  // Base accounts for a, l and o in slots 0 to 2, so Derived's own d and arr begin at 3 and its
  // template has 5 values.
  EXPECT_EQ(info(base).instance_template.size(), 3u);

  // Static slots count only the class's own statics; constants apply before initialisation,
  // a String constant waits for it.
  EXPECT_EQ(field_slot(vm, derived, "count", "I"), 0u);
  const auto& statics = info(base).statics;
  ASSERT_EQ(statics.size(), 6u);
  EXPECT_EQ(value_text(statics[0]), "Int(7)");
  // This is 2 to the power 40, whose low 32 bits are all zero, so a constant cut down to an int
  // would show as 0.
  EXPECT_EQ(value_text(statics[1]), "Long(1099511627776)");
  EXPECT_EQ(value_text(statics[2]), "Float(0.5)");
  EXPECT_EQ(value_text(statics[3]), "Double(2.0)");
  EXPECT_EQ(value_text(statics[4]), "Ref(ObjId(0))");

  // Fields of superinterfaces are found through the class.
  auto sides = find_field(vm, derived, member_id(vm, "SIDES", "I"));
  ASSERT_TRUE(sides.has_value());
  // find_field gives the declaring class first, not the class asked about. SIDES is one step away
  // in Shape, LABEL two steps away in Named.
  EXPECT_EQ(sides->first, shape);
  auto label = find_field(vm, derived, member_id(vm, "LABEL", "Ljava/lang/String;"));
  ASSERT_TRUE(label.has_value());
  EXPECT_EQ(label->first, named);
  EXPECT_THROW(field_slot(vm, derived, "missing", "I"), FatalError);
  // EXPECT_THROW checks the type but not the text, so the call is repeated to read the message. If
  // nothing were thrown here the catch would be skipped, but the check above would already have
  // failed.
  try {
    field_slot(vm, derived, "missing", "I");
  } catch (const FatalError& e) {
    // The first "missing" is fixed wording, the second is the name of the field, followed by its
    // descriptor.
    EXPECT_STREQ(e.what(), "missing field missing I");
  }
}

TEST_F(ClassLoading, MethodRecordsAndLookups) {
  use_fixture_jar();
  uint32_t base = load("fx/Base");
  uint32_t derived = load("fx/Derived");
  uint32_t still = load("fx/StillAbstract");

  MethodRef twice = find_method(vm, derived, member_id(vm, "twice", "(I)I"));
  ASSERT_TRUE(twice);
  // The record names the class that declares the method, so a lookup through Derived still reports
  // Base.
  EXPECT_EQ(twice->cls, base);
  EXPECT_EQ(twice->arg_kinds, std::vector<char>{'I'});
  // The return kind is a number, unlike the letters in arg_kinds: 1 for an int here, and 5 for the
  // String reference of label below.
  EXPECT_EQ(twice->return_kind, 1);
  EXPECT_TRUE(twice->is_static());
  ASSERT_TRUE(twice->code);
  EXPECT_FALSE(twice->code->code.empty());

  // Virtual dispatch picks the override and never a static method; the cache records misses.
  MemberId value = member_id(vm, "value", "()I");
  EXPECT_EQ(find_method_cached(vm, derived, value)->cls, derived);
  EXPECT_EQ(find_method_cached(vm, base, value)->cls, base);
  EXPECT_FALSE(find_method_cached(vm, derived, member_id(vm, "twice", "(I)I")));
  // The two entries are value, which was found, and twice, which was not. The lookup on base went
  // into Base's own cache, and plain find_method adds nothing.
  EXPECT_EQ(info(derived).dispatch_cache.size(), 2u);

  // An abstract method implemented nowhere: declared, but nothing to dispatch to.
  MemberId spin = member_id(vm, "spin", "()V");
  ASSERT_TRUE(find_method(vm, still, spin));
  EXPECT_TRUE(find_method(vm, still, spin)->is_abstract());
  EXPECT_FALSE(find_method_cached(vm, still, spin));

  // A default method of an interface is found by lookup, and dispatch selects it for a class
  // compiled for Java 8 (version 52) that does not implement it itself.
  MemberId label = member_id(vm, "label", "()Ljava/lang/String;");
  MethodRef found = find_method(vm, derived, label);
  ASSERT_TRUE(found);
  EXPECT_EQ(*info(found->cls).name, "fx/Named");
  EXPECT_EQ(found->return_kind, 5);
  EXPECT_EQ(find_method_cached(vm, derived, label), found);
}

TEST_F(ClassLoading, MemberIdsAreDenseAndShared) {
  MemberId first = member_id(vm, "run", "()V");
  // Other ids may exist already, so the test compares with the table size instead of expecting 0.
  // The newest id is the last index.
  EXPECT_EQ(first, vm.member_ids.size() - 1);
  EXPECT_EQ(member_id(vm, "run", "()V"), first);
  // The descriptor is part of the key, so an overload gets its own id. It is exactly one higher
  // because asking for a known member again adds nothing.
  EXPECT_EQ(member_id(vm, "run", "(I)V"), first + 1);
}

TEST_F(ClassLoading, LoadFailuresAndTheirTexts) {
  use_classes({
      {"cyc/A", tiny_class("cyc/A", "cyc/B")},
      {"cyc/B", tiny_class("cyc/B", "cyc/A")},
      {"a/B", tiny_class("a/C", "java/lang/Object")},
      {"bad/Truncated", {0xCA, 0xFE, 0xBA}},
      {"bad/Parent", tiny_class("bad/Parent", "no/Such")},
  });
  struct Case {
    const char* name;
    const char* want;
  };
  // All rows run on one Vm in this order, so what a failed load left behind could disturb the
  // next. An error names the class at fault, not always the one requested: bad/Parent reports
  // no/Such. Three bytes cannot hold the four-byte magic, hence a truncation at byte 0.
  const Case cases[] = {
      {"cyc/A", "Format(\"class circularity: cyc/A\")"},
      {"a/B", "NotFound(\"a/B (file defines a/C)\")"},
      {"bad/Truncated", "Format(\"bad/Truncated: truncated class file at byte 0\")"},
      {"bad/Parent", "NotFound(\"no/Such\")"},
      {"no/Such", "NotFound(\"no/Such\")"},
      {"[II", "Format(\"bad array class [II\")"},
      {"[", "Format(\"bad array class [\")"},
      {"[Q", "Format(\"bad array class [Q\")"},
      {"[Ljava/lang/Object", "Format(\"[Ljava/lang/Object\")"},
      {"[Lno/Such;", "NotFound(\"no/Such\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(load_failure(c.name), c.want);
    EXPECT_TRUE(vm.loading.empty());
  }
  // Nothing of a failed load stays registered.
  EXPECT_EQ(vm.loaded.count("cyc/A"), 0u);
  // cyc/B was not asked for by name but was drawn in as the superclass of cyc/A, and it has to go
  // as well.
  EXPECT_EQ(vm.loaded.count("cyc/B"), 0u);
  EXPECT_EQ(vm.loaded.count("a/B"), 0u);
}

TEST_F(ClassLoading, SuperclassChainsOfAnyDepthLoad) {
  // c0 extends c1 extends ... c2999, each with a field of its own: the chain is walked, not
  // recursed, for loading, field lookup and assignability.
  constexpr int kDepth = 3000;
  std::map<std::string, std::vector<uint8_t>> files;
  for (int i = 0; i < kDepth; ++i) {
    std::string n = "deep/C" + std::to_string(i);
    // The last class, deep/C2999, extends java/lang/Object and ends the chain, since 2999 + 1 is
    // not below 3000.
    files[n] = tiny_class(n, i + 1 < kDepth ? "deep/C" + std::to_string(i + 1) : "java/lang/Object");
  }
  use_classes(std::move(files));
  uint32_t bottom = load("deep/C0");
  EXPECT_TRUE(vm.loading.empty());
  EXPECT_EQ(vm.load_nesting, 0u);
  // Loading deep/C0 has already brought this class in, so this call just fetches its index.
  uint32_t top = load("deep/C" + std::to_string(kDepth - 1));
  EXPECT_TRUE(is_assignable(vm, bottom, top));
  EXPECT_FALSE(is_assignable(vm, top, bottom));
  EXPECT_EQ(*info(*info(bottom).super).name, "deep/C1");
  // A miss has to pass every class of the chain before it can answer. The next line does so with a
  // hit: these classes have no methods, so hashCode comes from java/lang/Object.
  EXPECT_FALSE(find_field(vm, bottom, member_id(vm, "none", "I")).has_value());
  EXPECT_TRUE(find_method(vm, bottom, member_id(vm, "hashCode", "()I")) != nullptr);
}

TEST_F(ClassLoading, CyclesInLongChainsAndTooDeepNestingFailAsCircularity) {
  std::map<std::string, std::vector<uint8_t>> files;
  // A cycle far up a long chain: l0 -> ... -> l199 -> l100.
  for (int i = 0; i < 200; ++i) {
    std::string n = "loop/L" + std::to_string(i);
    // For i = 199 the superclass is loop/L100. L0 to L99 lead into the loop without being part of
    // it, so the error names L100, the first class met again, and not the class requested.
    files[n] = tiny_class(n, "loop/L" + std::to_string(i + 1 < 200 ? i + 1 : 100));
  }
  // Interfaces nest through the loader itself: i0 extends i1 extends ... i599.
  for (int i = 0; i < 600; ++i) {
    std::string n = "nest/I" + std::to_string(i);
    std::vector<std::string> super;
    if (i + 1 < 600) super.push_back("nest/I" + std::to_string(i + 1));
    // 0x0601 is public, interface and abstract. An interface must name java/lang/Object as its
    // superclass, so the chain runs through the interface list instead.
    files[n] = tiny_class(n, "java/lang/Object", super, 0x0601);
  }
  use_classes(std::move(files));
  EXPECT_EQ(load_failure("loop/L0"), "Format(\"class circularity: loop/L100\")");
  // No cycle exists here. I0 to I511 make 512 nested loads, and I512 would be the 513th, which is
  // refused with the same error as a cycle.
  EXPECT_EQ(load_failure("nest/I0"), "Format(\"class circularity: nest/I512\")");
  EXPECT_TRUE(vm.loading.empty());
  EXPECT_TRUE(vm.loading_names.empty());
  // A count left above zero would use up part of the nesting limit for later loads. The next one
  // needs 300 levels, nest/I300 to nest/I599.
  EXPECT_EQ(vm.load_nesting, 0u);
  // Loading from further up the interface chain is shallow enough.
  load("nest/I300");
}

TEST_F(ClassLoading, ArraysOfUpTo255Dimensions) {
  use_fixture_jar();
  // 255 is the largest number of dimensions the JVM allows, so this name lies exactly on the bound
  // and the 256 below is the first beyond it.
  const std::string ints255 = std::string(255, '[') + "I";
  uint32_t deepest = load(ints255);
  EXPECT_EQ(*info(deepest).name, ints255);
  EXPECT_EQ(*info(info(deepest).component).name, ints255.substr(1));
  uint32_t objects255 = load(std::string(255, '[') + "Lfx/Base;");
  // The answer comes from peeling off 255 dimensions on both sides and then comparing fx/Base with
  // java/lang/Object.
  EXPECT_TRUE(is_assignable(vm, objects255, load(std::string(255, '[') + "Ljava/lang/Object;")));
  for (const std::string& name : {std::string(256, '[') + "I", std::string(300, '[') + "Lfx/Base;"}) {
    EXPECT_EQ(load_failure(name), "Format(\"bad array class " + name + "\")");
  }
  EXPECT_TRUE(vm.loading.empty());
}

TEST_F(ClassLoading, PlatformPackagesComeOnlyFromTheClassLibrary) {
  use_classes({
      {"java/lang/Object", tiny_class("java/lang/Object", "")},
      {"java/lang/Sneaky", tiny_class("java/lang/Sneaky", "java/lang/Object")},
      {"javax/Extra", tiny_class("javax/Extra", "java/lang/Object")},
      {"vqx/vm/Mine", tiny_class("vqx/vm/Mine", "java/lang/Object")},
      {"game/Main", tiny_class("game/Main", "java/lang/Object")},
  });
  uint32_t object = load("java/lang/Object");
  EXPECT_FALSE(info(object).methods.empty()) << "the library's Object has methods, the jar's has none";
  // The jar does hold this class, yet the answer is the same as for one that does not exist.
  // game/Main below loads from the same jar, so the package decides and not the jar.
  EXPECT_EQ(load_failure("java/lang/Sneaky"), "NotFound(\"java/lang/Sneaky\")");
  EXPECT_EQ(load_failure("javax/Extra"), "NotFound(\"javax/Extra\")");
  EXPECT_EQ(load_failure("vqx/vm/Mine"), "NotFound(\"vqx/vm/Mine\")");
  EXPECT_EQ(info(load("game/Main")).super, object);
}

TEST_F(ClassLoading, ArrayClasses) {
  use_fixture_jar();
  uint32_t ints2 = load("[[I");
  // Loading the two-dimensional array registers its component as well. at() throws if it did not,
  // so this lookup is a check too.
  uint32_t ints = vm.loaded.at("[I");
  EXPECT_EQ(info(ints2).component, ints);
  // The elements of int[][] are themselves arrays, thus references of kind L. Just the innermost
  // array has the primitive kind I.
  EXPECT_EQ(info(ints2).array_element, 'L');
  EXPECT_EQ(info(ints).array_element, 'I');
  EXPECT_EQ(*info(ints2).name, "[[I");
  // 0x0411 is public, final and abstract, the flags an array of a public element type has.
  EXPECT_EQ(info(ints2).access_flags, 0x0411);
  // An array class has no initialiser to run, so it counts as initialised from the start.
  EXPECT_EQ(info(ints2).init_state, ClassInitState::Initialised);
  EXPECT_EQ(*info(*info(ints).super).name, "java/lang/Object");
  EXPECT_EQ(info(ints).interfaces.size(), 2u);

  uint32_t strings = load("[Ljava/lang/String;");
  EXPECT_EQ(*info(info(strings).component).name, "java/lang/String");
}

TEST_F(ClassLoading, Assignability) {
  use_fixture_jar();
  auto c = [&](const char* n) { return load(n); };
  struct Case {
    const char* from;
    const char* to;
    bool want;
  };
  // Reference arrays follow their components, while primitive arrays match just their own type. So
  // int[][] is an Object[], because int[] is an Object, but int[] is not, because int is no
  // Object. An interface is assignable to java/lang/Object although it does not extend it in
  // source.
  const Case cases[] = {
      {"[Ljava/lang/String;", "[Ljava/lang/Object;", true},
      {"[Ljava/lang/Object;", "[Ljava/lang/String;", false},
      {"[I", "[J", false},
      {"[I", "[I", true},
      {"[I", "java/lang/Cloneable", true},
      {"[I", "java/io/Serializable", true},
      {"[I", "java/lang/Object", true},
      {"[[I", "[Ljava/lang/Object;", true},
      {"[I", "[Ljava/lang/Object;", false},
      {"[Ljava/lang/Object;", "[I", false},
      {"[Lfx/Derived;", "[Lfx/Named;", true},
      {"fx/Shape", "fx/Named", true},
      {"fx/Derived", "fx/Named", true},
      {"fx/Derived", "fx/Base", true},
      {"fx/Base", "fx/Derived", false},
      {"fx/Base", "fx/Shape", false},
      {"fx/Shape", "java/lang/Object", true},
      {"fx/StillAbstract", "fx/Shape", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.from) + " -> " + k.to);
    EXPECT_EQ(is_assignable(vm, c(k.from), c(k.to)), k.want);
  }
}

TEST_F(ClassLoading, PrimitiveClasses) {
  auto i = primitive_class(vm, 'I');
  ASSERT_TRUE(i.has_value());
  EXPECT_EQ(primitive_class(vm, 'I'), i);
  EXPECT_EQ(*info(*i).name, "int");
  EXPECT_EQ(info(*i).access_flags, 0x0411);
  EXPECT_FALSE(info(*i).super.has_value());
  EXPECT_FALSE(primitive_class(vm, 'X').has_value());
  // The class exists by now, but it is reached through primitive_class alone. The loader treats
  // "int" as an ordinary class name and finds no file for it.
  EXPECT_EQ(load_failure("int"), "NotFound(\"int\")");
  EXPECT_EQ(primitive_descriptor("boolean"), 'Z');
  EXPECT_EQ(primitive_descriptor("void"), 'V');
  EXPECT_FALSE(primitive_descriptor("Integer").has_value());
}

TEST_F(ClassLoading, EveryLibraryClassLoads) {
  auto names = vm.class_path.boot.at(0).names();
  int classes = 0;
  for (const std::string& entry : names) {
    if (!entry.ends_with(".class")) continue;
    // Drops the six characters of ".class", so java/lang/Object.class becomes java/lang/Object.
    std::string name = entry.substr(0, entry.size() - 6);
    SCOPED_TRACE(name);
    auto r = load_class(vm, name);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : load_error_debug(r.error()));
    ++classes;
  }
  // Without this, an empty or unreadable listing would run the loop zero times and pass.
  EXPECT_GT(classes, 0);
}

}  // namespace
}  // namespace kv
