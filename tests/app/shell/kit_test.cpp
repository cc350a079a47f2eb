// The control kit's rules: gradients, game icons, badges, selector grid, buttons and switches.
#include <QBuffer>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "app/common/test_files.h"

namespace {

using apptest::png;

// Writes alpha first, as in #ff4ade80, so a colour that lost its opacity fails the comparison too.
QString hex(const QColor& c) { return c.name(QColor::HexArgb); }

QStringList hexes(const GradientStops& g) {
  QStringList out;
  for (const QColor& c : g.colours) out << hex(c);
  return out;
}

// An accent counts as one of the four only on an exact match. #16A34B differs from #16A34A by one
// step of blue and already takes the computed path.
TEST(AccentGradient, FixedForTheFourAccentsComputedForOthers) {
  struct GradientCase {
    QRgb accent;
    QStringList want;
  };
  // For the four fixed accents the middle stop need not be the accent: #16A34A has #22b85a there.
  // A computed gradient has the accent itself in the middle.
  const GradientCase cases[] = {
      {0xFF16A34A, {"#ff4ade80", "#ff22b85a", "#ff15913f"}},
      {0xFF7C3AED, {"#ffa78bfa", "#ff8b5cf6", "#ff6d28d9"}},
      {0xFFDC2626, {"#fff87171", "#ffef4444", "#ffd32020"}},
      {0xFFF59E0B, {"#fffbbf24", "#fff59e0b", "#ffd97706"}},
      // #16A34B: 28 % towards white, itself, 18 % towards black.
      {0xFF16A34B, {hex(mixColour(QColor(0x16A34B), Qt::white, 0.28)), "#ff16a34b",
                    hex(mixColour(QColor(0x16A34B), Qt::black, 0.18))}},
  };
  for (const GradientCase& c : cases) {
    SCOPED_TRACE(hex(QColor::fromRgba(c.accent)).toStdString());
    EXPECT_EQ(hexes(accentGradient(QColor::fromRgba(c.accent))), c.want);
  }
  // Channel arithmetic: 0x16 + (0xFF - 0x16) * 0.28 = 87.2 -> 0x57, 0xA3 -> 0xBD, 0x4B -> 0x7D.
  EXPECT_EQ(hex(accentGradient(QColor(0x16A34B)).colours[0]), QStringLiteral("#ff57bd7d"));
}

// The dark theme gets stronger tints at both ends. The tolerance leaves room for alpha rounded to
// 8 bits: 0.26 becomes 66 / 255 = 0.2588.
TEST(TintGradient, AlphaByTheme) {
  const GradientStops light = tintGradient(QColor(0x7C3AED), false);
  const GradientStops dark = tintGradient(QColor(0x7C3AED), true);
  EXPECT_NEAR(light.colours[0].alphaF(), 0.26, 0.005);
  EXPECT_NEAR(light.colours[1].alphaF(), 0.05, 0.005);
  EXPECT_NEAR(dark.colours[0].alphaF(), 0.34, 0.005);
  EXPECT_NEAR(dark.colours[1].alphaF(), 0.08, 0.005);
}

// The letter comes from the trimmed name in upper case, while the gradient sums the name as given.
// Three spaces therefore show "?" but sum to 96 and take gradient 1, not 0.
TEST(GameIcon, PlaceholderLetterAndGradientFromTheName) {
  struct IconCase {
    const char* name;
    const char* letter;
    int gradient;  // code-point sum mod 5
  };
  // The last name starts with a character outside the 16-bit range, which a QString holds as two
  // units. Taking a single unit would give half a letter, and summing units instead of code points
  // would give another total.
  const IconCase cases[] = {
      {"", "?", 0},
      {"   ", "?", (3 * 32) % 5},
      {"bounce", "B", (98 + 111 + 117 + 110 + 99 + 101) % 5},
      {"  đua xe", "Đ", (32 + 32 + 0x111 + 117 + 97 + 32 + 120 + 101) % 5},
      {"Ab", "A", (65 + 98) % 5},
      {"Ba", "B", (66 + 97) % 5},
      {"\U0001D4B3x", "\U0001D4B3", (0x1D4B3 + 120) % 5},
  };
  // The order matters, since the remainder is the index: "bounce" sums to 636, and 636 mod 5 picks
  // the second entry.
  const GradientStops table[5] = {
      {{QColor(0x4F8DFF), QColor(0x1D46D8)}}, {{QColor(0xA78BFA), QColor(0x6D28D9)}},
      {{QColor(0x34D399), QColor(0x059669)}}, {{QColor(0xFBBF24), QColor(0xD97706)}},
      {{QColor(0xF472B6), QColor(0xDB2777)}}};
  for (const IconCase& c : cases) {
    SCOPED_TRACE(c.name);
    const GameIconPlaceholder ph = gameIconPlaceholder(QString::fromUtf8(c.name));
    EXPECT_EQ(ph.letter, QString::fromUtf8(c.letter));
    EXPECT_EQ(ph.gradient, table[c.gradient]);
  }
  // Same code-point sum, same gradient.
  EXPECT_EQ(gameIconPlaceholder(QStringLiteral("Ab")).gradient, gameIconPlaceholder(QStringLiteral("Ba")).gradient);
}

// Bytes that do not decode as an image are treated like missing ones: the icon falls back to the
// placeholder.
TEST(GameIcon, ShowsTheImageOrThePlaceholder) {
  GameIcon good(QStringLiteral("Game"), png(32, 32), 48);
  EXPECT_TRUE(good.showsImage());
  GameIcon bad(QStringLiteral("Game"), QByteArray("PK\x03\x04 not an image"), 48);
  EXPECT_FALSE(bad.showsImage());
  GameIcon none(QStringLiteral("Game"), QByteArray(), 48);
  EXPECT_FALSE(none.showsImage());
  // The icon keeps the size it was asked for, although the image is only 32 pixels wide.
  EXPECT_EQ(good.size(), QSize(48, 48));
}

// 99 is the last count shown in full; from 100 on the text stays the same, so the badge stops
// growing.
TEST(CountBadge, ShowsUpTo99ThenPlus) {
  struct BadgeCase {
    int count;
    const char* want;
  };
  for (const BadgeCase& c : {BadgeCase{0, "0"}, BadgeCase{7, "7"}, BadgeCase{99, "99"},
                             BadgeCase{100, "99+"}, BadgeCase{1234, "99+"}}) {
    SCOPED_TRACE(c.count);
    CountBadge badge(c.count);
    EXPECT_EQ(badge.text(), QString::fromLatin1(c.want));
    EXPECT_EQ(badge.sizeHint().height(), 18);
    // The width is at least the height, so a single digit does not make the badge narrower than it
    // is tall.
    EXPECT_GE(badge.sizeHint().width(), 18);
  }
}

// The two chips of the second row keep the width of a third instead of stretching to fill the row.
TEST(OptionSelector, FiveOptionsInThreeColumnsKeepTheirWidth) {
  OptionSelector selector;
  QList<SelectorOption> options;
  for (int i = 0; i < 5; ++i) options << SelectorOption{i, QStringLiteral("Chọn %1").arg(i)};
  selector.setOptions(options, 3);
  selector.setCurrent(1);
  selector.resize(316, selector.heightForWidth(316));
  EXPECT_EQ(selector.rows(), 2);
  EXPECT_EQ(selector.height(), 42 + 8 + 42);
  // Two gaps of 8 come off the width: (316 - 16) / 3 = 100 for each chip.
  const double cell = (316 - 16) / 3.0;
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const QRectF r = selector.chipRect(i);
    EXPECT_DOUBLE_EQ(r.width(), cell);
    EXPECT_DOUBLE_EQ(r.height(), 42);
    EXPECT_DOUBLE_EQ(r.top(), i < 3 ? 0 : 50);
    // Chip 4 is in column 1 of the second row, so its left edge is at 108 and its top at 50.
    EXPECT_DOUBLE_EQ(r.left(), (i % 3) * (cell + 8));
  }
  EXPECT_EQ(selector.selectedIndex(), 1);
  std::vector<int> chosen;
  selector.setOnChanged([&](const QVariant& v) { chosen.push_back(v.toInt()); });
  QTest::mouseClick(&selector, Qt::LeftButton, {}, selector.chipRect(4).center().toPoint());
  QTest::mouseClick(&selector, Qt::LeftButton, {}, selector.chipRect(1).center().toPoint());
  // The empty sixth cell does nothing.
  QTest::mouseClick(&selector, Qt::LeftButton, {}, QPoint(int(2 * (cell + 8) + cell / 2), 70));
  // A click on the chip that is already selected is reported as well, so an owner has to cope with
  // being told its current value.
  EXPECT_EQ(chosen, std::vector<int>({4, 1}));
  // The selector shows only what its owner passes.
  EXPECT_EQ(selector.selectedIndex(), 1);
}

// Without a column count the selector takes one column for each option.
TEST(OptionSelector, DefaultsToOneRow) {
  OptionSelector selector;
  selector.setOptions({{1, QStringLiteral("A")}, {2, QStringLiteral("B")}, {3, QStringLiteral("C")}, {4, QStringLiteral("D")}});
  EXPECT_EQ(selector.columns(), 4);
  EXPECT_EQ(selector.rows(), 1);
}

// Busy and disabled both refuse clicks but look different: a busy button keeps full opacity, one
// without an action is drawn at half.
TEST(Buttons, GradientButtonBusyAndDisabledStates) {
  int clicks = 0;
  GradientButton busy;
  busy.setLabel(QStringLiteral("Lưu"));
  busy.setOnPressed([&] { ++clicks; });
  busy.setBusy(true);
  busy.resize(120, 40);
  QTest::mouseClick(&busy, Qt::LeftButton);
  EXPECT_EQ(clicks, 0);
  EXPECT_DOUBLE_EQ(busy.paintOpacity(), 1.0);
  // The action set earlier survives the busy state and works again without being set anew.
  busy.setBusy(false);
  QTest::mouseClick(&busy, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);

  GradientButton idle;
  idle.setLabel(QStringLiteral("Lưu"));
  // Nothing was passed to setOnPressed(), and that alone makes the button disabled.
  EXPECT_DOUBLE_EQ(idle.paintOpacity(), 0.5);
  EXPECT_EQ(idle.sizeHint().height(), 40);
}

// An empty label makes the button a square of the given height; with a label the width grows
// beyond the height.
TEST(Buttons, AppButtonIconOnlyIsSquareAndDisabledIsHalf) {
  AppButton iconOnly(AppIcon::Delete, QString(), ButtonPalette::red(), 36);
  EXPECT_TRUE(iconOnly.isIconOnly());
  EXPECT_EQ(iconOnly.sizeHint(), QSize(36, 36));
  EXPECT_DOUBLE_EQ(iconOnly.paintOpacity(), 0.5);
  AppButton labelled(AppIcon::Add, QStringLiteral("Thêm"), ButtonPalette::green(), 46);
  EXPECT_FALSE(labelled.isIconOnly());
  EXPECT_GT(labelled.sizeHint().width(), 46);
  int clicks = 0;
  labelled.setOnPressed([&] { ++clicks; });
  // mouseClick() without a position aims at the middle of the widget, so the button gets its
  // proper size first.
  labelled.resize(labelled.sizeHint());
  QTest::mouseClick(&labelled, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  EXPECT_DOUBLE_EQ(labelled.paintOpacity(), 1.0);
}

// The first button has no action and is drawn as disabled. The second has one, so only its busy
// state holds the click back.
TEST(Buttons, BrandButtonWithoutActionIgnoresClicks) {
  BrandSignInButton google(BrandKind::Google, QStringLiteral("Google"));
  google.resize(200, 34);
  EXPECT_DOUBLE_EQ(google.paintOpacity(), 0.5);
  int clicks = 0;
  BrandSignInButton apple(BrandKind::Apple, QStringLiteral("Apple"));
  apple.resize(200, 34);
  apple.setOnPressed([&] { ++clicks; });
  apple.setBusy(true);
  QTest::mouseClick(&apple, Qt::LeftButton);
  EXPECT_EQ(clicks, 0);
  apple.setBusy(false);
  QTest::mouseClick(&apple, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
}

// The switch does not flip itself. It asks for the opposite of its value and shows the new one
// only when the owner calls setValue().
TEST(ToggleSwitch, AsksForTheOppositeAndKeepsTheOwnersValue) {
  ToggleSwitch toggle;
  std::vector<bool> asked;
  toggle.setOnChanged([&](bool v) { asked.push_back(v); });
  QTest::mouseClick(&toggle, Qt::LeftButton);
  EXPECT_EQ(asked, std::vector<bool>({true}));
  EXPECT_FALSE(toggle.value());
  toggle.setValue(true);
  QTest::mouseClick(&toggle, Qt::LeftButton);
  // There is one new entry, from the click: setValue() itself does not report, so an owner may
  // call it from its own handler without a loop.
  EXPECT_EQ(asked, std::vector<bool>({true, false}));
  EXPECT_TRUE(toggle.value());
  EXPECT_TRUE(toggle.isCheckable());
}

TEST(SwitchRow, AClickAnywhereAsksForTheOpposite) {
  SwitchRow row(AppIcon::Settings, QColor(0x16A34A), QStringLiteral("Giữ Màn Hình Sáng"), QStringLiteral("Khi Đang Chơi"));
  row.resize(360, 60);
  std::vector<bool> asked;
  row.setOnChanged([&](bool v) { asked.push_back(v); });
  // The point is in the left part of the 360 wide row, and the row as a whole has to take the
  // click.
  QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(100, 30));
  EXPECT_EQ(asked, std::vector<bool>({true}));
}

// The first page is the bottom of the stack and stays: pop() refuses to remove it and returns
// false.
TEST(BackArrowButton, PopsOnlyWhenThereIsAPage) {
  PageStack stack;
  stack.push(new QWidget());
  auto* page = new QWidget();
  // The button is made before its page is on the stack, so it cannot find the stack at
  // construction and has to look for it later.
  auto* back = new BackArrowButton(page);
  stack.push(page);
  EXPECT_EQ(back->toolTip(), QStringLiteral("Quay Lại"));
  back->click();
  EXPECT_EQ(stack.depth(), 1);
  EXPECT_FALSE(stack.pop());
}

}  // namespace
