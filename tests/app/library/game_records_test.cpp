// Game entries and game settings: their JSON form with every default, clamp and failure, the
// copies, the dates and the "how long ago" texts.
#include <gtest/gtest.h>

#include "library/game_entry.h"
#include "library/game_settings.h"
#include "base/app_errors.h"
#include "base/timestamp.h"
#include "library_test_support.h"

using namespace libtest;

namespace {

Json parse(const char* text) { return Json::parse(text); }

// Compares the exact text, so key order and indentation count as well as values. keyHeight,
// keypadSplit and keyTemplate are left out while unset; adding or moving a field that is written
// by default changes this text.
TEST(GameSettings, EmptyMapGivesTheDefaultsInTheirFixedOrder) {
  const GameSettings s = GameSettings::fromJson(Json::object());
  EXPECT_EQ(s, GameSettings{});
  EXPECT_EQ(JsonFileStore::encode(s.toJson()),
            "{\n"
            "  \"autoSize\": true,\n"
            "  \"autoBase\": 360,\n"
            "  \"width\": 240,\n"
            "  \"height\": 320,\n"
            "  \"fps\": 60,\n"
            "  \"scale\": \"fit\",\n"
            "  \"showKeypad\": true,\n"
            "  \"keypadOpacity\": 1.0,\n"
            "  \"keySize\": \"medium\",\n"
            "  \"hiddenKeys\": [],\n"
            "  \"keyLayout\": {},\n"
            "  \"haptics\": false,\n"
            "  \"runInBackground\": true,\n"
            "  \"sound\": true\n"
            "}");
}

// Numbers out of range are pulled to the nearest limit instead of failing: a width of 50 becomes
// 96, a height of 10000 becomes 8192, fps 0 and 120 become 1 and 60, and a keyHeight of 10 or 100
// becomes 32 or 80. Fractions of the size are cut off, so 176.9 gives 176.
TEST(GameSettings, ReadingClampsAndDefaults) {
  struct Case {
    const char* json;
    const char* want;  // compact toJson of the result
  };
  // Without autoSize in the text, the size decides: 240 x 320, given or by default, means true,
  // and another size such as 176 x 208 means false. An autoSize that is given wins, as in the
  // third case, where false stands beside 240 x 320.
  const Case cases[] = {
      {R"({"width": 50, "height": 10000})",
       R"({"autoSize":false,"autoBase":360,"width":96,"height":8192,"fps":60,"scale":"fit","showKeypad":true,"keypadOpacity":1.0,"keySize":"medium","hiddenKeys":[],"keyLayout":{},"haptics":false,"runInBackground":true,"sound":true})"},
      {R"({"width": 240, "height": 320})",
       R"({"autoSize":true,"autoBase":360,"width":240,"height":320,"fps":60,"scale":"fit","showKeypad":true,"keypadOpacity":1.0,"keySize":"medium","hiddenKeys":[],"keyLayout":{},"haptics":false,"runInBackground":true,"sound":true})"},
      {R"({"width": 240, "height": 320, "autoSize": false})",
       R"({"autoSize":false,"autoBase":360,"width":240,"height":320,"fps":60,"scale":"fit","showKeypad":true,"keypadOpacity":1.0,"keySize":"medium","hiddenKeys":[],"keyLayout":{},"haptics":false,"runInBackground":true,"sound":true})"},
      {R"({"width": 176.9, "height": 208.2, "autoBase": -5, "fps": 0, "keypadOpacity": 0})",
       R"({"autoSize":false,"autoBase":0,"width":176,"height":208,"fps":1,"scale":"fit","showKeypad":true,"keypadOpacity":0.3,"keySize":"medium","hiddenKeys":[],"keyLayout":{},"haptics":false,"runInBackground":true,"sound":true})"},
      {R"({"fps": 120, "autoBase": 9999, "keypadOpacity": 0.75, "keyHeight": 100, "width": 1e300})",
       R"({"autoSize":false,"autoBase":720,"width":8192,"height":320,"fps":60,"scale":"fit","showKeypad":true,"keypadOpacity":0.75,"keySize":"medium","keyHeight":80.0,"hiddenKeys":[],"keyLayout":{},"haptics":false,"runInBackground":true,"sound":true})"},
      {R"({"keyHeight": "48", "scale": "zoom", "keySize": null, "keypadSplit": "yes", "keyTemplate": 5})",
       R"({"autoSize":true,"autoBase":360,"width":240,"height":320,"fps":60,"scale":"fit","showKeypad":true,"keypadOpacity":1.0,"keySize":"medium","hiddenKeys":[],"keyLayout":{},"haptics":false,"runInBackground":true,"sound":true})"},
      {R"({"scale": "integer", "keySize": "large", "keyHeight": 10, "keypadSplit": true, "keyTemplate": "Trái",
           "hiddenKeys": ["5", "1", "5"], "keyLayout": {"9": "2:3", "1": "0:0", "x": 7},
           "haptics": true, "runInBackground": false, "sound": false, "showKeypad": false, "unknown": 1})",
       R"({"autoSize":true,"autoBase":360,"width":240,"height":320,"fps":60,"scale":"integer","showKeypad":false,"keypadOpacity":1.0,"keySize":"large","keyHeight":32.0,"keypadSplit":true,"hiddenKeys":["1","5"],"keyLayout":{"1":"0:0","9":"2:3"},"haptics":true,"runInBackground":false,"sound":false,"keyTemplate":"Trái"})"},
      {R"({"width": null, "fps": null, "showKeypad": null, "hiddenKeys": null, "keyLayout": null})",
       R"({"autoSize":true,"autoBase":360,"width":240,"height":320,"fps":60,"scale":"fit","showKeypad":true,"keypadOpacity":1.0,"keySize":"medium","hiddenKeys":[],"keyLayout":{},"haptics":false,"runInBackground":true,"sound":true})"},
  };
  // Some fields fall back instead of failing: an unknown scale gives fit, and a keyHeight,
  // keypadSplit or keyTemplate of the wrong type is left out. Hidden keys come back sorted and
  // without duplicates, so 5, 1, 5 gives 1, 5; a keyLayout value that is not text, like 7, is
  // dropped. Null counts as missing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(compactText(GameSettings::fromJson(parse(c.json)).toJson()), c.want);
  }
}

// These fields have no fallback for a wrong type: one bad value fails the whole record. A single
// number among the hiddenKeys is enough, while keyLayout fails only when it is not a map itself.
TEST(GameSettings, WrongTypesFailTheRead) {
  const char* cases[] = {
      R"({"width": "240"})",        R"({"height": true})",      R"({"autoBase": [1]})",
      R"({"fps": "60"})",           R"({"keypadOpacity": "1"})", R"({"autoSize": 1})",
      R"({"showKeypad": "yes"})",   R"({"haptics": 0})",        R"({"runInBackground": "no"})",
      R"({"sound": {}})",           R"({"hiddenKeys": "5"})",   R"({"hiddenKeys": ["5", 6]})",
      R"({"keyLayout": ["1"]})",
  };
  for (const char* json : cases) {
    SCOPED_TRACE(json);
    EXPECT_THROW(GameSettings::fromJson(parse(json)), RecordError);
  }
}

TEST(GameSettings, CopiesAndTheKeypadOfAnother) {
  GameSettings s;
  s.keyTemplate = QStringLiteral("A");
  s.keyHeight = 40.0;
  const GameSettings kept = s.copyWith({.fps = 30});
  EXPECT_EQ(kept.fps, 30);
  EXPECT_EQ(kept.keyTemplate, QStringLiteral("A"));
  EXPECT_EQ(kept.keyHeight, 40.0);
  // A patch field has three states: left out, it keeps the old value, as keyTemplate did above; a
  // value replaces it; and an empty optional given by name clears it.
  const GameSettings cleared = s.copyWith({.keyTemplate = std::optional<QString>(), .keyHeight = std::optional<double>()});
  EXPECT_FALSE(cleared.keyTemplate);
  EXPECT_FALSE(cleared.keyHeight);

  GameSettings source;
  source.showKeypad = false;
  source.keypadOpacity = 0.5;
  source.keySize = KeySize::small;
  source.keypadSplit = true;
  source.hiddenKeys = {QStringLiteral("3")};
  source.keyLayout = {{QStringLiteral("1"), QStringLiteral("2:2")}};
  source.haptics = true;
  GameSettings target;
  target.width = 320;
  target.fps = 20;
  target.keyTemplate = QStringLiteral("Old");
  target.keyHeight = 50.0;
  // The first argument gives the result its size and fps, the second the keypad fields, with
  // haptics counted among them. Both have the same type, so swapped arguments would still compile.
  const GameSettings merged = GameSettings::withKeypadOf(target, source);
  EXPECT_EQ(merged.width, 320);
  EXPECT_EQ(merged.fps, 20);
  EXPECT_FALSE(merged.showKeypad);
  EXPECT_EQ(merged.keypadOpacity, 0.5);
  EXPECT_EQ(merged.keySize, KeySize::small);
  EXPECT_TRUE(merged.keypadSplit);
  EXPECT_EQ(merged.hiddenKeys, source.hiddenKeys);
  EXPECT_EQ(merged.keyLayout, source.keyLayout);
  EXPECT_TRUE(merged.haptics);
  EXPECT_FALSE(merged.keyTemplate);  // taken also when the source has none
  EXPECT_FALSE(merged.keyHeight);
}

// Written exactly as the encoder writes it, with its key order, indentation, sorted hidden keys
// and no newline at the end, because the round trip compares whole texts. Numbers must stay inside
// their ranges, or reading would clamp them and the texts would differ.
const char* kFullEntry = R"({
  "id": "lx3k9a1b2",
  "name": "Rắn Săn Mồi",
  "midletName": "Snake",
  "vendor": "Nokia",
  "version": "1.2",
  "profile": "MIDP-2.0",
  "configuration": "CLDC-1.1",
  "fileName": "snake.jar",
  "jarPath": "/data/library/games/lx3k9a1b2.jar",
  "sizeBytes": 123456,
  "iconPng": "iVBORw0KGgo=",
  "addedAt": "2024-03-05T14:07:09.123",
  "lastPlayedAt": "2024-03-06T08:00:00.000456",
  "settings": {
    "autoSize": false,
    "autoBase": 360,
    "width": 176,
    "height": 208,
    "fps": 30,
    "scale": "integer",
    "showKeypad": true,
    "keypadOpacity": 0.8,
    "keySize": "small",
    "keyHeight": 44.5,
    "hiddenKeys": [
      "#",
      "*"
    ],
    "keyLayout": {
      "5": "1:1"
    },
    "haptics": false,
    "runInBackground": true,
    "sound": true,
    "keyTemplate": "Một Tay"
  },
  "isSample": false,
  "planGameId": "plan-7",
  "fileSha256": "ab12"
})";

TEST(GameEntry, FullEntryRoundTripsToTheSameText) {
  const GameEntry e = GameEntry::fromJson(parse(kFullEntry));
  EXPECT_EQ(e.id, QStringLiteral("lx3k9a1b2"));
  EXPECT_EQ(e.iconPng, QByteArray("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(e.sizeBytes, 123456);
  // The part below a millisecond must survive reading: .000456 is 456 microseconds, which a date
  // kept in milliseconds would lose.
  EXPECT_EQ(e.lastPlayedAt->micros() % 1000, 456);
  EXPECT_EQ(JsonFileStore::encode(e.toJson()), kFullEntry);
}

TEST(GameEntry, MissingFieldsTakeDefaultsAndNullsAreWritten) {
  const Timestamp now = Timestamp::fromMicros(1709647629123000);
  // The second argument stands for the time of reading, which addedAt takes when its text is
  // missing or, like gestern, no date. Keys the entry doesn't know are not written back.
  const GameEntry e = GameEntry::fromJson(parse(R"({"id": "a", "unknown": {"x": 1}, "addedAt": "gestern"})"), now);
  EXPECT_EQ(e.name, QStringLiteral("Game Không Tên"));
  EXPECT_EQ(e.addedAt, now);
  EXPECT_FALSE(e.lastPlayedAt);
  // Fields without a value are not all treated alike: jarPath, iconPng and lastPlayedAt are
  // written as null, while planGameId and fileSha256 don't appear at all.
  EXPECT_EQ(compactText(e.toJson()),
            "{\"id\":\"a\",\"name\":\"Game Không Tên\",\"midletName\":\"\",\"vendor\":\"\",\"version\":\"\","
            "\"profile\":\"\",\"configuration\":\"\",\"fileName\":\"\",\"jarPath\":null,\"sizeBytes\":0,"
            "\"iconPng\":null,\"addedAt\":\"" + now.toIsoText().toStdString() +
                "\",\"lastPlayedAt\":null,\"settings\":" + compactText(GameSettings{}.toJson()) +
                ",\"isSample\":false}");
  // Without addedAt, every read gives the time of reading.
  const GameEntry later = GameEntry::fromJson(parse(R"({"id": "a"})"), Timestamp::fromMicros(now.micros() + 5000));
  EXPECT_NE(later.addedAt, e.addedAt);
}

// The id is required: missing, null or a number, it fails the read. Base64 is read strictly, so
// the icon text of the full entry fails once its closing = is gone. An error inside settings fails
// the whole entry.
TEST(GameEntry, WrongTypesFailTheRead) {
  const char* cases[] = {
      R"({})",
      R"({"id": 5})",
      R"({"id": null})",
      R"({"id": "a", "name": 3})",
      R"({"id": "a", "vendor": false})",
      R"({"id": "a", "jarPath": 1})",
      R"({"id": "a", "planGameId": []})",
      R"({"id": "a", "sizeBytes": "12"})",
      R"({"id": "a", "iconPng": "not base64!"})",
      R"({"id": "a", "iconPng": "iVBORw0KGgo"})",
      R"({"id": "a", "iconPng": 12})",
      R"({"id": "a", "settings": []})",
      R"({"id": "a", "settings": {"fps": "x"}})",
      R"({"id": "a", "isSample": "false"})",
  };
  for (const char* json : cases) {
    SCOPED_TRACE(json);
    EXPECT_THROW(GameEntry::fromJson(parse(json)), RecordError);
  }
  EXPECT_THROW(GameEntry::fromJson(Json::array()), RecordError);
}

// Dates are the exception to the strict types: a number or an impossible day such as 30 February
// is treated as no date. lastPlayedAt then stays empty instead of taking the time of reading.
TEST(GameEntry, BadDatesNeverFail) {
  const Timestamp now = Timestamp::fromMicros(1000);
  const GameEntry e = GameEntry::fromJson(parse(R"({"id": "a", "addedAt": 17, "lastPlayedAt": "2024-02-30"})"), now);
  EXPECT_EQ(e.addedAt, now);
  EXPECT_FALSE(e.lastPlayedAt);
}

TEST(GameEntry, CopyWithKeepsWhatItCannotChange) {
  GameEntry e = GameEntry::fromJson(parse(kFullEntry));
  const GameEntry c = e.copyWith({.name = QStringLiteral("Mới"), .jarPath = QStringLiteral("/x.jar")});
  EXPECT_EQ(c.name, QStringLiteral("Mới"));
  EXPECT_EQ(c.jarPath, QStringLiteral("/x.jar"));
  EXPECT_EQ(c.vendor, e.vendor);
  EXPECT_EQ(c.sizeBytes, e.sizeBytes);
  EXPECT_EQ(c.lastPlayedAt, e.lastPlayedAt);
  EXPECT_EQ(e.copyWith({}), e);
}

TEST(Dates, IsoTextsParseOrGiveNone) {
  // Expected values are built in the machine's own time zone, since a text without a zone is read
  // as local time; the table thus holds wherever the tests run. Milliseconds times 1000 give
  // microseconds.
  auto local = [](int y, int mo, int d, int h, int mi, int s, int ms) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime).toMSecsSinceEpoch() * 1000;
  };
  struct Case {
    const char* text;
    std::optional<qint64> micros;
  };
  // Digits past the sixth of the fraction are cut off: .1234567 adds 123 ms and 456 microseconds.
  // The three texts with a zone name the same instant, 14:07:09 UTC: 21:07:09 minus 7 hours,
  // 07:07:09 plus 7. Days that don't exist are refused, not carried into the next month, and so
  // are digits of another script.
  const Case cases[] = {
      {"2024-03-05T14:07:09.123", local(2024, 3, 5, 14, 7, 9, 123)},
      {"2024-03-05T14:07:09.123456", local(2024, 3, 5, 14, 7, 9, 123) + 456},
      {"2024-03-05T14:07:09.1234567", local(2024, 3, 5, 14, 7, 9, 123) + 456},
      {"2024-03-05 14:07", local(2024, 3, 5, 14, 7, 0, 0)},
      {"2024-03-05", local(2024, 3, 5, 0, 0, 0, 0)},
      {"20240305T140709", local(2024, 3, 5, 14, 7, 9, 0)},
      {"2024-03-05T14:07:09Z", 1709647629000000},
      {"2024-03-05T21:07:09+07:00", 1709647629000000},
      {"2024-03-05T07:07:09-0700", 1709647629000000},
      {"", std::nullopt},
      {"gestern", std::nullopt},
      {"2024-13-01", std::nullopt},
      {"2023-02-29", std::nullopt},
      {"2024-03-05T25:00", std::nullopt},
      {"2024-03-05T14:07:09 extra", std::nullopt},
      {"٢٠٢٤-03-05", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<Timestamp> t = parseDateOrNull(QString::fromUtf8(c.text));
    ASSERT_EQ(t.has_value(), c.micros.has_value());
    if (t) {
      EXPECT_EQ(t->micros(), *c.micros);
    }
  }
}

TEST(Dates, IsoTextOfLocalTimeWritesMicrosecondsOnlyWhenSet) {
  // The 120 ms show that a closing zero is kept: the fraction has three digits, or six once
  // microseconds are set, so 7 more gives .120007.
  const qint64 base = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 120), Qt::LocalTime).toMSecsSinceEpoch() * 1000;
  EXPECT_EQ(Timestamp::fromMicros(base).toIsoText(), QStringLiteral("2024-03-05T14:07:09.120"));
  EXPECT_EQ(Timestamp::fromMicros(base + 7).toIsoText(), QStringLiteral("2024-03-05T14:07:09.120007"));
  EXPECT_EQ(parseDateOrNull(Timestamp::fromMicros(base + 7).toIsoText())->micros(), base + 7);
}

TEST(Dates, LastPlayedTexts) {
  const Timestamp now = *parseDateOrNull(QStringLiteral("2024-04-10T12:00:00"));
  auto ago = [&](qint64 seconds) { return std::optional<Timestamp>(Timestamp::fromMicros(now.micros() - seconds * 1000000)); };
  struct Case {
    std::optional<Timestamp> t;
    const char* want;
  };
  // Units change at full steps and the rest is cut off: 3599 s is 59 minutes, 61 minutes is 1
  // hour. Yesterday goes by elapsed time, not by the calendar: 47 hours before noon on 10 April is
  // 13:00 on 8 April and still reads so. From 30 days on the date is shown, here 11 March, without
  // leading zeros.
  const Case cases[] = {
      {std::nullopt, "Chưa Chơi"},
      {ago(59), "Vừa Xong"},
      {ago(-3600), "Vừa Xong"},  // in the future
      {ago(60), "1 Phút Trước"},
      {ago(59 * 60 + 59), "59 Phút Trước"},
      {ago(61 * 60), "1 Giờ Trước"},
      {ago(23 * 3600 + 3599), "23 Giờ Trước"},
      {ago(24 * 3600), "Hôm Qua"},
      {ago(47 * 3600), "Hôm Qua"},
      {ago(48 * 3600), "2 Ngày Trước"},
      {ago(29 * 86400 + 23 * 3600), "29 Ngày Trước"},
      {ago(30 * 86400), "11/3/2024"},
      {parseDateOrNull(QStringLiteral("2023-01-05T10:00:00")), "5/1/2023"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(lastPlayedText(c.t, now), QString::fromUtf8(c.want));
  }
  // Day and month take two digits; the year only the digits it has.
  struct DateCase {
    QDate date;
    const char* want;
  };
  // Unlike the dates in lastPlayedText(), these are padded: 5 January 2023 is 05/01/2023 here and
  // 5/1/2023 there. The years of three and five digits would expose a fixed width of four.
  for (const DateCase& c : {DateCase{QDate(2023, 1, 5), "05/01/2023"}, DateCase{QDate(2024, 11, 12), "12/11/2024"},
                            DateCase{QDate(987, 3, 5), "05/03/987"}, DateCase{QDate(12345, 12, 31), "31/12/12345"}}) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(formatDate(Timestamp::fromDateTime(QDateTime(c.date, QTime(10, 0)))), QString::fromLatin1(c.want));
  }
}

}  // namespace
