// The built-in screens' model, labels, command icons, text filters and form focus, and the
// frame decoding of the canvas.
#include <gtest/gtest.h>

#include "play/frame_decoder.h"
#include "play/native_screen.h"
#include "play_test_support.h"
#include "base/app_clock.h"

using playtest::ScriptedSession;

namespace {

class ScreenModel : public testing::Test {
 protected:
  void SetUp() override { setAppClockForTesting(&clock); }
  void TearDown() override { setAppClockForTesting(nullptr); }
  ManualClock clock;
  std::shared_ptr<ScriptedSession> session = std::make_shared<ScriptedSession>();
  NativeScreenModel model;
};

TEST_F(ScreenModel, PollsForNewerVersionsAndKeepsTheBaseScreenUnderAlerts) {
  model.setSession(session);
  EXPECT_FALSE(model.screen());  // never published: nothing
  session->publishScreen(R"({"kind":"list","items":[{"t":"a"}]})");
  clock.advance(50);
  ASSERT_TRUE(model.screen());
  EXPECT_EQ(model.kind(), "list");
  EXPECT_EQ(model.lastVersion(), 1);
  session->publishScreen(R"({"kind":"alert","over":"screen","text":"hi"})");
  clock.advance(50);
  EXPECT_EQ(model.kind(), "alert");
  ASSERT_TRUE(model.baseScreen());
  EXPECT_EQ(screenjson::text(*model.baseScreen(), "kind"), "list");
  for (const char* bad : {"[1,2]", "42", "null", "{not json", ""}) {
    SCOPED_TRACE(bad);
    session->publishScreen(R"({"kind":"list"})");
    clock.advance(50);
    session->publishScreen(bad);
    clock.advance(50);
    EXPECT_FALSE(model.screen());
    EXPECT_FALSE(model.baseScreen());
  }
}

TEST_F(ScreenModel, ActionsPollAgainAfter20MsOnce) {
  model.setSession(session);
  clock.advance(50);
  const int polls = session->screenPolls;
  model.sendAction(1, 0);
  model.sendAction(2, 5);
  model.sendAction(4, -1, 0, QStringLiteral("xyz"));
  clock.advance(20);
  EXPECT_EQ(session->screenPolls, polls + 1);
  EXPECT_EQ(session->actions,
            (std::vector<std::string>{"action 1 0 0", "action 2 5 0", "action 4 -1 0 xyz"}));
}

TEST_F(ScreenModel, ImagesAreFetchedOncePerIdUntilTheSessionChanges) {
  session->images[3] = QByteArray("png3");
  model.setSession(session);
  EXPECT_EQ(model.image(Json(3)), QByteArray("png3"));
  EXPECT_EQ(model.image(Json(3)), QByteArray("png3"));
  EXPECT_FALSE(model.image(Json(7)));  // a failed fetch is cached too
  EXPECT_FALSE(model.image(Json(7)));
  for (const Json& bad : {Json(0), Json(-3), Json(2.5), Json("4"), Json()}) EXPECT_FALSE(model.image(bad));
  EXPECT_EQ(session->imageCalls, (std::vector<int>{3, 7}));
  session->images[7] = QByteArray("png7");
  model.setSession(session);
  EXPECT_EQ(model.image(Json(7)), QByteArray("png7"));
}

TEST(ScreenLabels, CapitaliseEveryWordAndKeepSpaces) {
  EXPECT_EQ(screenLabelCase(QStringLiteral("new  game")), "New  Game");
  EXPECT_EQ(screenLabelCase(QStringLiteral("OK")), "OK");
  EXPECT_EQ(screenLabelCase(QString()), "");
  EXPECT_EQ(screenLabelCase(QStringLiteral("chơi tiếp")), "Chơi Tiếp");
}

TEST(CommandIcons, WordsThenCommandType) {
  struct Case {
    const char* label;
    int type;
    CommandIcon want;
  } cases[] = {
      {"Backup", 0, CommandIcon::Backup},   {"SAO LƯU", 0, CommandIcon::Backup}, {"ok", 1, CommandIcon::Check},
      {"Okay", 2, CommandIcon::Back},       {"Thoát", 1, CommandIcon::Exit},     {"exit game", 4, CommandIcon::Exit},
      {"Tùy chọn", 1, CommandIcon::Menu},  {"Menu", 0, CommandIcon::Menu},      {"Next level", 1, CommandIcon::Chevron}, {"New game", 1, CommandIcon::Add},
      {"Undo", 1, CommandIcon::Chevron},    {"Undo", 3, CommandIcon::Close},     {"Undo", 7, CommandIcon::Exit},
      {"Chọn", 0, CommandIcon::Check},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(commandIcon(QString::fromUtf8(c.label), c.type).icon, c.want);
  }
  EXPECT_EQ(commandIcon(QStringLiteral("exit"), 0).colour, QColor(0xF59E0B));
  EXPECT_FALSE(softKeyIcon(QStringLiteral("Chọn"), 0));
  EXPECT_EQ(softKeyIcon(QStringLiteral("Menu"), 0), CommandIcon::Menu);
  EXPECT_EQ(softKeyIcon(QStringLiteral("Whatever"), 2), CommandIcon::Back);
  EXPECT_EQ(softKeyIcon(QStringLiteral("Whatever"), 0), CommandIcon::Chevron);
}

TEST(TextFilters, NumericAndDecimalKeepTheirLeadingPart) {
  struct Case {
    const char* text;
    int cons, max;
    const char* want;
  } cases[] = {
      {"123a", 2, 0, "123"},  {"-12", 2, 0, "-12"},     {"1-2", 2, 0, "1"},      {"abc12", 2, 0, ""},
      {"3.14", 5, 0, "3.14"}, {"3.1.4", 5, 0, "3.1"},   {"-.5", 5, 0, "-.5"},    {"12", 2 | 0x10000, 0, "12"},
      {"hello", 0, 3, "hel"}, {"hello", 0, -1, "hello"}, {"١٢", 2, 0, ""},       {"any text", 1, 0, "any text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(filterFieldText(QString::fromUtf8(c.text), c.cons, c.max), QString::fromUtf8(c.want));
  }
}

TEST(FormFocus, ANewFormShowsNoFocusUntilTheGameMovesIt) {
  FormFocusTracker tracker;
  Json form = Json::parse(R"({"kind":"form","title":"T","focusItem":0,
      "items":[{"k":"text","label":"a"},{"k":"text","label":"b"},{"k":"string"},{"k":"gauge"}]})");
  EXPECT_FALSE(tracker.update(form));
  EXPECT_FALSE(tracker.update(form));  // republished unchanged
  form["focusItem"] = 3;
  EXPECT_EQ(tracker.update(form), 3);
  form["focusItem"] = 0;
  EXPECT_EQ(tracker.update(form), 0);  // following stays on
  form["items"][1]["label"] = "changed";
  EXPECT_FALSE(tracker.update(form));  // another form: off again
  EXPECT_TRUE(tracker.noteInteraction());
  EXPECT_EQ(tracker.update(form), 0);
  EXPECT_FALSE(tracker.noteInteraction());
}

TEST(FrameDecoding, OneDecodeInFlightAndOnlyTheNewestWaits) {
  FrameDecodeQueue queue;
  std::vector<std::shared_ptr<QPromise<QImage>>> decodes;
  std::vector<FrameImage> inputs;
  queue.setDecoder([&](const FrameImage& frame) {
    auto p = std::make_shared<QPromise<QImage>>();
    p->start();
    decodes.push_back(p);
    inputs.push_back(frame);
    return p->future();
  });
  std::vector<QImage> shown;
  QObject::connect(&queue, &FrameDecodeQueue::decoded, &queue, [&](const QImage& i) { shown.push_back(i); });
  // A buffer of its own for every frame, as a session gives them.
  auto frame = [&](char v) {
    auto buffer = std::make_shared<QByteArray>(4, '\0');
    (*buffer)[0] = v;
    (*buffer)[3] = char(0xFF);
    return FrameImage(1, 1, buffer, reinterpret_cast<const uchar*>(buffer->constData()));
  };
  queue.onFrame(frame(1));
  queue.onFrame(frame(2));
  queue.onFrame(frame(3));
  queue.onFrame(frame(4));
  ASSERT_EQ(decodes.size(), 1u);
  decodes[0]->addResult(frameToRgb32(inputs[0]));
  decodes[0]->finish();
  ASSERT_TRUE(playtest::waitUntil([&] { return decodes.size() == 2; }));
  EXPECT_EQ(inputs[1].rgba()[0], 4);  // only the newest frame is decoded next
  decodes[1]->addResult(frameToRgb32(inputs[1]));
  decodes[1]->finish();
  ASSERT_TRUE(playtest::waitUntil([&] { return shown.size() == 2; }));
  EXPECT_EQ(queue.decodesStarted(), 2u);
  EXPECT_FALSE(queue.isDecoding());
  EXPECT_EQ(qRed(shown[1].pixel(0, 0)), 4);
}

TEST(FrameDecoding, ADecodeThatEndsAfterItsQueueIsGoneIsDropped) {
  // A page leaves (its queue with it) while the pool still decodes its last frame.
  auto queue = std::make_unique<FrameDecodeQueue>();
  auto decode = std::make_shared<QPromise<QImage>>();
  queue->setDecoder([&](const FrameImage&) {
    decode->start();
    return decode->future();
  });
  auto buffer = std::make_shared<QByteArray>(4, '\0');
  queue->onFrame(FrameImage(1, 1, buffer, reinterpret_cast<const uchar*>(buffer->constData())));
  ASSERT_TRUE(queue->isDecoding());
  queue.reset();
  decode->addResult(QImage(1, 1, QImage::Format_RGB32));
  decode->finish();
  playtest::settle();
}

// A decode as the pool's thread finishes it, in two steps: it marks the future finished and
// then runs what was attached to it. The test takes the second step itself.
struct HalfFinishedDecode : QFutureInterface<QImage> {
  using QFutureInterfaceBase::runContinuation;
};

TEST(FrameDecoding, ADecodeThatFinishesWhileTheQueueAttachesToItIsTakenOnce) {
  // The queue attached its wait between the two steps (a loaded machine): Qt's then() saw the
  // future finished, ran its continuation and kept it, and the pool's second step ran it again
  // on a promise already moved away, which crashed the player.
  FrameDecodeQueue queue;
  HalfFinishedDecode decode;
  queue.setDecoder([&](const FrameImage& frame) {
    decode.reportStarted();
    decode.reportResult(frameToRgb32(frame));
    decode.QFutureInterfaceBase::reportFinished();
    return decode.future();
  });
  std::vector<QImage> shown;
  QObject::connect(&queue, &FrameDecodeQueue::decoded, &queue, [&](const QImage& i) { shown.push_back(i); });
  auto buffer = std::make_shared<QByteArray>("\x10\x20\x30\xff", 4);
  queue.onFrame(FrameImage(1, 1, buffer, reinterpret_cast<const uchar*>(buffer->constData())));
  decode.runContinuation();
  ASSERT_TRUE(playtest::waitUntil([&] { return !shown.empty(); }));
  playtest::settle();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].pixel(0, 0), qRgb(0x10, 0x20, 0x30));
  EXPECT_FALSE(queue.isDecoding());
  EXPECT_EQ(queue.decodesStarted(), 1u);
}

TEST(FrameDecoding, ImagesAreOpaqueRgb32CopiesOfTheFrame) {
  auto rgba = std::make_shared<QByteArray>("\x10\x20\x30\xff\x40\x50\x60\xff", 8);
  const FrameImage frame(2, 1, rgba, reinterpret_cast<const uchar*>(rgba->constData()));
  const QImage image = frameToRgb32(frame);
  EXPECT_EQ(image.format(), QImage::Format_RGB32);
  EXPECT_EQ(image.pixel(0, 0), qRgb(0x10, 0x20, 0x30));
  EXPECT_EQ(image.pixel(1, 0), qRgb(0x40, 0x50, 0x60));
  // The image has pixels of its own: the frame's buffer may be reused once it is let go.
  (*rgba)[0] = 0x7F;
  EXPECT_EQ(image.pixel(0, 0), qRgb(0x10, 0x20, 0x30));
  EXPECT_TRUE(frameToRgb32(FrameImage()).isNull());

  // Rows go four pixels at a time and then one by one: every width up to two blocks and a rest,
  // against Qt's own conversion.
  for (int w = 1; w <= 9; ++w) {
    SCOPED_TRACE(w);
    auto bytes = std::make_shared<QByteArray>(w * 2 * 4, '\0');
    for (int i = 0; i < bytes->size(); ++i) (*bytes)[i] = char(i % 4 == 3 ? 0xFF : i * 37 + w);
    const FrameImage f(w, 2, bytes, reinterpret_cast<const uchar*>(bytes->constData()));
    const QImage want = QImage(f.rgba(), w, 2, w * 4, QImage::Format_RGBA8888).convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(frameToRgb32(f) == want);
  }
}

}  // namespace
