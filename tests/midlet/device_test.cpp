/*
 * Checks how device texts and host switches become an ordered list of property pairs. The first
 * two tests pass values straight into os_name_for and device_properties. The later ones go through
 * setters whose state outlives a test, so they reset it or measure from a starting count.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vm/midp/device.h"

namespace kv {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

TEST(DeviceProperties, OsNameComesFromTheSystemVersionText) {
  struct Case {
    const char* version;
    const char* want;
  };
  // A leading quoted part wins and is trimmed, even when it is empty. Without a closing quote the
  // text counts as plain. Plain text gets the prefix "Windows " unless it already begins with that
  // word in whatever letter case; "Windowsill" shows that no word boundary is needed.
  constexpr Case cases[] = {
      {"", "Windows"},
      {"10.0.19045", "Windows 10.0.19045"},
      {"WINDOWS 11 Pro", "WINDOWS 11 Pro"},
      {"windows", "windows"},
      {"Windowsill", "Windowsill"},
      {"\"  Windows 11 Home \" 10.0.22631", "Windows 11 Home"},
      {"\"\" 10", ""},
      {"\"unclosed 10", "Windows \"unclosed 10"},
      {"Win 7", "Windows Win 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(os_name_for(c.version), c.want);
  }
}

TEST(DeviceProperties, ListHoldsOnlyTheSetTextsInItsFixedOrder) {
  EXPECT_THAT(device_properties(std::nullopt, false), ElementsAre(Pair("os.name", "Windows")));
  EXPECT_THAT(device_properties(DeviceInfo{"", "", ""}, false), ElementsAre(Pair("os.name", "Windows")));
  // os.version keeps the raw text, quotes included, while os.name gets only the quoted part.
  EXPECT_THAT(device_properties(DeviceInfo{"id-1", "", "\"Win X\" 5.1"}, true),
              ElementsAre(Pair("vqx.device.id", "id-1"), Pair("os.name", "Win X"),
                          Pair("os.version", "\"Win X\" 5.1"), Pair("vqx.ui.native", "1")));
  EXPECT_THAT(device_properties(DeviceInfo{"", "Model", "WINDOWS 10"}, false),
              ElementsAre(Pair("vqx.device.model", "Model"), Pair("os.name", "WINDOWS 10"),
                          Pair("os.version", "WINDOWS 10")));
}

TEST(DeviceProperties, StoredTextsAreTrimmedAndReplaceEarlierOnes) {
  // Trimming also covers the no-break space U+00A0 and the ideographic space U+3000.
  store_device_info("  id-9\t", "\u00A0Model Q\u3000", " \n");
  auto info = device_info();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->id, "id-9");
  EXPECT_EQ(info->model, "Model Q");
  EXPECT_EQ(info->version, "");
  EXPECT_THAT(build_device_properties(),
              ElementsAre(Pair("vqx.device.id", "id-9"), Pair("vqx.device.model", "Model Q"), Pair("os.name", "Windows")));

  // The empty id removes "id-9"; it does not mean "keep the old one".
  store_device_info("", "Other", "8.1");
  EXPECT_THAT(build_device_properties(),
              ElementsAre(Pair("vqx.device.model", "Other"), Pair("os.name", "Windows 8.1"), Pair("os.version", "8.1")));
  store_device_info("", "", "");
}

TEST(DeviceProperties, NativeUiPropertyIsAbsentWhileTheSwitchIsOff) {
  set_native_ui(true);
  // back() works because the native UI pair comes last in the list.
  EXPECT_EQ(build_device_properties().back(), (std::pair<std::string, std::string>("vqx.ui.native", "1")));
  set_native_ui(false);
  for (const auto& [key, value] : build_device_properties()) EXPECT_NE(key, "vqx.ui.native");
}

TEST(DeviceProperties, DarkModeCounterRisesOnlyWhenTheFlagChanges) {
  set_ui_dark(false);
  // Read after the flag is forced to false, so changes made by earlier tests do not count.
  uint64_t start = ui_dark_changes();
  set_ui_dark(true);
  set_ui_dark(true);
  EXPECT_TRUE(ui_dark());
  EXPECT_EQ(ui_dark_changes(), start + 1);
  set_ui_dark(false);
  EXPECT_FALSE(ui_dark());
  EXPECT_EQ(ui_dark_changes(), start + 2);
}

}  // namespace
}  // namespace kv
