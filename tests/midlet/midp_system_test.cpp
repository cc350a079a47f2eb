/*
 * Calls the C++ functions behind the MIDlet system natives directly and checks both the outcome
 * they return and the state they leave on the machine. SetUp starts a new runner for each test,
 * call() runs a native with its arguments, and the result helpers turn the outcome into text or
 * bytes, with Java null as an empty optional. The tests also set or read midp_state(vm()), which
 * the natives share with the runner, so what one side writes can be checked from the other.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "midlet_support.h"
#include "vm/heap.h"
#include "vm/midp/state.h"
#include "vm/midp/system.h"
#include "vm/objects.h"
#include "vm/text.h"

namespace kv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Calls the system natives directly on the machine of a started (but never stepped) game.
class MidpSystemNatives : public ::testing::Test {
 protected:
  void SetUp() override {
    runner_ = start_fixture("hello");
    // start_fixture returns null after a failed start; the fatal assertion keeps the test body
    // from running and dereferencing it.
    ASSERT_TRUE(runner_);
  }

  Vm& vm() { return runner_->vm(); }

  // frames_ stays empty, so the native sees a caller with no Java frames.
  NativeOutcome call(NativeFn fn, std::vector<Value> args = {}) {
    CallingThread caller{frames_, 0};
    return fn(vm(), caller, args);
  }

  Value str(std::string_view text) { return Value::make_ref(make_string_utf8(vm(), text)); }

  // The native's String result as text, or none for null.
  std::optional<std::string> text_result(const NativeOutcome& out) {
    EXPECT_EQ(out.kind, NativeOutcome::Return);
    // A missing result and a reference of 0 both count as Java null.
    if (!out.result || out.result->ref == 0) return std::nullopt;
    return string_text(vm(), out.result->ref);
  }

  std::optional<std::string> bytes_result(const NativeOutcome& out) {
    EXPECT_EQ(out.kind, NativeOutcome::Return);
    if (!out.result || out.result->ref == 0) return std::nullopt;
    const HeapEntry& e = heap_entry(vm().heap, out.result->ref);
    EXPECT_EQ(e.cls, vm().byte_array_class);
    // The length comes from the array, so zero bytes inside the data do not cut the text short.
    return std::string(reinterpret_cast<const char*>(e.data.elements<uint8_t>()), e.data.length());
  }

  Value instance_of(std::string_view cls) {
    auto loaded = load_class(vm(), cls);
    EXPECT_TRUE(loaded.ok()) << cls;
    // After a failed load the reference is 0: the failure is recorded and the test goes on.
    return Value::make_ref(loaded.ok() ? alloc_object(vm(), *loaded) : 0);
  }

  std::unique_ptr<MidletRunner> runner_;
  std::vector<Frame> frames_;
};

TEST_F(MidpSystemNatives, DisplaySizeAndPausedFlagAreReadAsStored) {
  // Neither number is the 240 by 320 that start_fixture passes, so a native answering with the
  // starting size would fail.
  midp_state(vm()).display_width = 176;
  midp_state(vm()).display_height = 208;
  EXPECT_EQ(call(n_Midp_screenWidth).result->i, 176);
  EXPECT_EQ(call(n_Midp_screenHeight).result->i, 208);
  EXPECT_EQ(call(n_Midp_sleeping).result->i, 0);
  // A pause set on the runner must be visible to the native at once, with no step in between.
  runner_->set_paused(true);
  EXPECT_EQ(call(n_Midp_sleeping).result->i, 1);
}

TEST_F(MidpSystemNatives, AppPropertyNamesMatchWithOnlyAsciiLettersFolded) {
  // Mixes both kinds of letter: "TêN-É" differs only in the ASCII n and matches, while "TÊN-É"
  // also changes ê and must not.
  midp_state(vm()).app_properties.emplace_back("Tên-É", "viet");
  struct Case {
    const char* name;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"MIDlet-Name", "Hello Game"},
      {"midlet-name", "Hello Game"},
      {"MIDLET-NAME", "Hello Game"},
      {"mIdLeT-nAmE", "Hello Game"},
      {"MIDlet-Nam", std::nullopt},
      {"MIDlet-Name ", std::nullopt},
      {"shared-key", "second"},
      {"TÊN-É", std::nullopt},  // Ê is no ASCII letter
      {"TêN-É", "viet"},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text_result(call(n_Midp_getAppProperty, {str(c.name)})), c.want);
  }
  EXPECT_EQ(text_result(call(n_Midp_getAppProperty, {Value::make_ref(0)})), std::nullopt);
}

TEST_F(MidpSystemNatives, ResourcesComeFromTheGameJarWithOrWithoutLeadingSlash) {
  struct Case {
    const char* name;
    std::optional<std::string> want;
  };
  // Class files answer null even for hello/Hello.class, which the game itself has: they are loaded
  // as classes, not handed out as resources.
  const Case cases[] = {
      {"data/blob.bin", "blob-bytes"},
      {"/data/blob.bin", "blob-bytes"},
      {"hello/Hello.class", std::nullopt},
      {"/hello/Hello.class", std::nullopt},
      {"data/none.bin", std::nullopt},
      {"java/lang/Object.class", std::nullopt},
      {"vqx/vm/Midp.java", std::nullopt},  // boot entries are never searched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bytes_result(call(n_Midp_resource, {str(c.name)})), c.want);
  }
  EXPECT_EQ(bytes_result(call(n_Midp_resource, {Value::make_ref(0)})), std::nullopt);
}

TEST_F(MidpSystemNatives, SizeChangeHandlingIsADeclaredSizeChangedOfTheRightShape) {
  struct Case {
    const char* cls;
    bool want;
  };
  constexpr Case cases[] = {
      {"hello/Sizer", true},
      {"hello/SubSizer", true},  // inherited from a class below Displayable
      {"hello/OtherSizer", false},
      {"java/lang/Object", false},
      {"hello/Hello", false},
      {"hello/SizedCanvas", true},
      {"hello/PlainCanvas", false},  // Displayable's own sizeChanged does not count
      {"javax/microedition/lcdui/Displayable", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    EXPECT_EQ(call(n_Midp_handlesSizeChange, {instance_of(c.cls)}).result->i, c.want ? 1 : 0);
  }
  // A null reference answers 0, like an object without a handler.
  EXPECT_EQ(call(n_Midp_handlesSizeChange, {Value::make_ref(0)}).result->i, 0);
}

TEST_F(MidpSystemNatives, FirstStartFailureStaysAndNullIsStoredAsEmpty) {
  // An empty text still counts as the first failure: "later" must not replace it, and take_error()
  // gives "" rather than no error.
  call(n_Midp_startFailed, {Value::make_ref(0)});
  call(n_Midp_startFailed, {str("later")});
  EXPECT_EQ(midp_state(vm()).start_error, "");
  EXPECT_EQ(runner_->take_error(), "");
}

TEST_F(MidpSystemNatives, PlatformRequestsAreRecordedAndAlwaysRefused) {
  EXPECT_EQ(call(n_Midp_platformRequest, {str("http://example.com/")}).result->i, 0);
  EXPECT_EQ(call(n_Midp_platformRequest, {Value::make_ref(0)}).result->i, 0);
  EXPECT_EQ(call(n_Midp_platformRequest, {str("tel:123")}).result->i, 0);
  // The null request was refused like the others but leaves no entry; the two texts stay in call
  // order.
  EXPECT_THAT(midp_state(vm()).platform_requests, ElementsAre("http://example.com/", "tel:123"));
}

TEST_F(MidpSystemNatives, NotifyDestroyedHaltsAndFinishesTheRunner) {
  EXPECT_FALSE(runner_->finished());
  NativeOutcome out = call(n_Midp_notifyDestroyed);
  // Halt instead of Return tells the caller to stop, and the runner counts as finished without
  // another step.
  EXPECT_EQ(out.kind, NativeOutcome::Halt);
  EXPECT_TRUE(midp_state(vm()).destroyed);
  EXPECT_TRUE(vm().exit_request);
  EXPECT_TRUE(runner_->finished());
}

}  // namespace
}  // namespace kv::test
