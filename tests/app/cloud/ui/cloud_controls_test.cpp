// The small controls of the cloud pages in a real window under Xvfb: the network icon of a game
// against the local test service (an icon, a missing one, one that needs the signed-in user and
// one too large to decode), the pixel field typed and pasted into with real X keys, and the
// choice tile and screen button clicked.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "cloud/ui/cloud_controls.h"
#include "cloud_service_test.h"
#include "common/window_test_support.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/text_block.h"
#include "library/ui/network_game_icon.h"

namespace {

using hometest::settle;
using hometest::waitUntil;
using windowtest::xclick;
using windowtest::xdo;

QByteArray png(int w, int h) {
  // A size over a million pixels uses one bit per pixel instead of four bytes: 4097 × 4097 is
  // 16,785,409 pixels, about 2 MB in Format_Mono but about 67 MB in ARGB32.
  QImage image(w, h, w * h > 1000000 ? QImage::Format_Mono : QImage::Format_ARGB32);
  // The 1 is a raw pixel value, not a colour: index 1 in the mono image, 0x00000001 (fully
  // transparent) in ARGB32. The tests ask only whether a picture is shown, so its look does not
  // matter.
  image.fill(1);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// A window with the controls under test in a column.
struct ControlsWindow {
  ControlsWindow() {
    ensureAppFonts();
    themeController().setDark(false, false);
    window.resize(420, 420);
    // The layout belongs to the window, and widgets added to it become the window's children. That
    // is why the tests create controls with new and never delete them.
    column = new QVBoxLayout(&window);
  }
  // Call this before any xclick or xdo: real X input needs a window that is on screen and active.
  void show() {
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
  }
  QWidget window;
  QVBoxLayout* column;
};

class CloudPagesControls : public cloudtest::CloudServiceTest {
 protected:
  // Only the client is started here. A test that needs a user calls signIn() itself, which lets
  // one test begin signed out.
  void SetUp() override { startClient(); }
  void signIn() {
    hometest::await(controller->login(QStringLiteral("an"), QStringLiteral("matkhau123")));
    settle();
  }
  QString iconUrl(const QString& name) const { return server.baseUrl() + testservice::CloudService::iconPath(name); }
};

TEST_F(CloudPagesControls, NetworkIconShowsThePlaceholderUnlessTheIconCame) {
  cloud.addIcon(QStringLiteral("ninja"), png(32, 32));
  cloud.addIcon(QStringLiteral("huge"), png(4097, 4097));
  signIn();
  ControlsWindow w;
  // Returns the icon with its placeholder, because each case must check both: one is visible
  // exactly when the other is not.
  auto make = [&](const std::optional<QString>& url) {
    auto* placeholder = new IconBadge(AppIcon::Gamepad, accent::green, 48);
    auto* icon = new NetworkGameIcon(controller.get(), url, QStringLiteral("Ninja"), placeholder, 48);
    w.column->addWidget(icon);
    return std::make_pair(icon, placeholder);
  };
  const auto [good, goodPlaceholder] = make(iconUrl(QStringLiteral("ninja")));
  const auto [missing, missingPlaceholder] = make(iconUrl(QStringLiteral("none")));
  const auto [huge, hugePlaceholder] = make(iconUrl(QStringLiteral("huge")));
  const auto [none, nonePlaceholder] = make(std::nullopt);
  w.show();
  // Plain pointers for the lambda below: structured bindings cannot be captured before C++20, and
  // some compilers refuse it even later.
  NetworkGameIcon* goodIcon = good;
  NetworkGameIcon* hugeIcon = huge;
  // showsIcon() is also true for the huge file, whose bytes did arrive; icon()->showsImage() tells
  // whether a picture came out of them.
  ASSERT_TRUE(waitUntil([&] { return goodIcon->showsIcon() && hugeIcon->showsIcon(); }, 20000));
  EXPECT_TRUE(good->icon()->showsImage());
  EXPECT_FALSE(goodPlaceholder->isVisible());
  // Too many pixels to decode: the game's letter, not the picture.
  EXPECT_FALSE(huge->icon()->showsImage());
  // Wait until the request has reached the server; otherwise the checks below would pass merely
  // because nothing had been answered yet.
  ASSERT_TRUE(waitUntil([&] { return server.countFor("/v1/test/icons/none") == 1; }, 20000));
  settle();
  EXPECT_FALSE(missing->showsIcon());
  EXPECT_TRUE(missingPlaceholder->isVisible());
  EXPECT_FALSE(none->showsIcon());
  EXPECT_TRUE(nonePlaceholder->isVisible());

  // The same address keeps its request; another one asks again and shows the placeholder meanwhile.
  const int asked = server.countFor("/v1/test/icons/ninja");
  good->setIcon(iconUrl(QStringLiteral("ninja")), QStringLiteral("Ninja 2"));
  settle();
  EXPECT_EQ(server.countFor("/v1/test/icons/ninja"), asked);
  EXPECT_TRUE(good->showsIcon());
  good->setIcon(iconUrl(QStringLiteral("none")), QStringLiteral("Ninja"));
  // Checked without settling first, so setIcon() itself must bring the placeholder back, before
  // any reply.
  EXPECT_FALSE(good->showsIcon());
  EXPECT_TRUE(goodPlaceholder->isVisible());
}

TEST_F(CloudPagesControls, NetworkIconOfASignedOutUserKeepsThePlaceholder) {
  cloud.addIcon(QStringLiteral("ninja"), png(32, 32));
  ControlsWindow w;
  auto* placeholder = new IconBadge(AppIcon::Gamepad, accent::green, 48);
  auto* icon = new NetworkGameIcon(controller.get(), iconUrl(QStringLiteral("ninja")), QStringLiteral("Ninja"), placeholder, 48);
  w.column->addWidget(icon);
  w.show();
  // The signed-out icon does send its request, so the placeholder below is the result of an answer
  // and not of a fetch that never started.
  ASSERT_TRUE(waitUntil([&] { return server.countFor("/v1/test/icons/ninja") == 1; }, 20000));
  settle();
  EXPECT_FALSE(icon->showsIcon());
  EXPECT_TRUE(placeholder->isVisible());
  // The failure is not kept: signed in, the same address is fetched again.
  signIn();
  auto* again = new NetworkGameIcon(controller.get(), iconUrl(QStringLiteral("ninja")), QStringLiteral("Ninja"),
                                    new IconBadge(AppIcon::Gamepad, accent::green, 48), 48);
  w.column->addWidget(again);
  ASSERT_TRUE(waitUntil([&] { return again->showsIcon(); }, 20000));
}

TEST_F(CloudPagesControls, PixelFieldKeepsThreeDigits) {
  ControlsWindow w;
  QStringList changes;
  auto* field = new PixelField(QStringLiteral("Rộng"), [&](const QString& t) { changes << t; });
  w.column->addWidget(field);
  w.column->addStretch(1);
  w.show();
  struct Case {
    const char* typed;
    const char* want;
  };
  // Non-digits are dropped, then three digits are kept: "0x9" gives "09" with its leading zero,
  // and the 4 of "1234" is refused.
  const Case cases[] = {{"12a", "12"}, {"-5", "5"}, {"1234", "123"}, {"0x9", "09"}, {" 3 2 ", "32"}};
  xclick(field->edit());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Emptied between cases, or the digits of the last one would count towards the three. The
    // focus from the single click above is kept.
    field->setText(QString());
    // The "--" ends xdotool's options; without it "-5" would be read as an option instead of
    // typed.
    xdo({"type", "--delay", "20", "--", QString::fromUtf8(c.typed)});
    ASSERT_TRUE(waitUntil([&] { return field->text() == QString::fromUtf8(c.want); }, 20000)) << field->text().toStdString();
  }
  // Pasted text keeps its first three digits.
  field->setText(QString());
  // Forget what typing and clearing reported, so that the checks below see only the paste.
  changes.clear();
  QGuiApplication::clipboard()->setText(QStringLiteral("4x5y67"));
  xdo({"key", "ctrl+v"});
  ASSERT_TRUE(waitUntil([&] { return field->text() == QStringLiteral("456"); }, 20000)) << field->text().toStdString();
  // value() gives an empty string for index -1, so a paste that reported nothing fails here
  // instead of reading out of range.
  EXPECT_EQ(changes.value(changes.size() - 1), QStringLiteral("456"));
  // Filtering a reported text again must leave it unchanged: the callback gets "456", never the
  // raw "4x5y67".
  for (const QString& change : changes) EXPECT_EQ(pixelFieldText(change), change);
}

TEST_F(CloudPagesControls, ChoiceTileAndScreenButton) {
  ControlsWindow w;
  int taps = 0;
  auto* tile = new ChoiceTile(nullptr, false,
                              QStringLiteral("Một tên phiên bản rất dài để xem nó bị cắt ở cuối dòng thay vì xuống dòng"),
                              QStringLiteral("240 × 320"), [&] { ++taps; });
  auto* tool = new ScreenToolButton(AppIcon::Keyboard, ButtonPalette::violet(), QStringLiteral("Bàn Phím"));
  w.column->addWidget(tile);
  w.column->addWidget(tool);
  w.column->addStretch(1);
  w.show();
  xclick(tile);
  EXPECT_EQ(taps, 1);
  // A click only runs the callback; the tile does not select itself and keeps the false it was
  // built with.
  EXPECT_FALSE(tile->isSelected());
  // A bound relative to the subtitle's single line, so it holds for different font metrics while a
  // title wrapped over several lines exceeds it.
  EXPECT_LE(tile->titleText()->height(), tile->subtitleText()->height() * 2);
  // The button was built without a click handler and is painted at half opacity.
  EXPECT_EQ(tool->paintOpacity(), 0.5);
  EXPECT_EQ(tool->toolTip(), QStringLiteral("Bàn Phím"));
  // Nothing is expected afterwards: the click only has to be harmless on a button with no handler.
  xclick(tool);
}

}  // namespace
