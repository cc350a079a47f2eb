// The sound player against a fake output whose players run on a clock the test moves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "app_test_support.h"
#include "core_client/game_sound_player.h"
#include "core_client/sound_length.h"

namespace {

using apptest::FakeClock;
using apptest::FakeOutput;
using apptest::waitFinished;
using apptest::wavFile;

// Event kinds are plain numbers because handle takes an int, so the compiler would not notice if
// this list stopped matching the player's. Kind 42, used further down, is deliberately outside it.
enum { kLoad = 1, kPlay = 2, kStop = 3, kClose = 4, kVolume = 5, kSeek = 6, kTone = 7, kData = 8 };

// A sound of 250 ms: 22050 Hz, 16-bit mono, 11025 bytes of samples.
const QByteArray kQuarterSecond = wavFile(22050, 11025);

// Every test drives the player through send and moves time only with clock.advance, so an end can
// be checked to the millisecond. The player gets its output, its clock and its end callback from
// the fixture's own members.
struct SoundFixture : testing::Test {
  // Silent mode is static and outlives a player. It is reset before and after each test, or the
  // test without an output would leave the following ones silent.
  SoundFixture() { GameSoundPlayer::setSilentMode(false); }
  ~SoundFixture() override { GameSoundPlayer::setSilentMode(false); }

  // Queues an event and waits until it has been handled.
  void send(int id, int kind, int value = 0, std::optional<QByteArray> bytes = std::nullopt) {
    // A failed ASSERT here leaves only send, and the calling test carries on with its next step.
    ASSERT_TRUE(waitFinished(player.handle(id, kind, value, std::move(bytes))));
  }

  // The order of these members matters: output refers to clock, and player to all three above it.
  // Destruction runs backwards, so the player goes while they still exist.
  FakeClock clock;
  FakeOutput output{clock};
  std::vector<std::pair<int, qint64>> ends;  // player id, time
  GameSoundPlayer player{[this](int id) { ends.emplace_back(id, clock.now()); },
                         [this]() -> SoundOutput& { return output; }, clock};
};

TEST_F(SoundFixture, ALoopCountOfThreePlaysThreeTimesAndReportsTheEndOnceAfterTheThird) {
  send(1, kLoad, 0, kQuarterSecond);
  ASSERT_EQ(output.players.size(), 1u);
  EXPECT_THAT(output.players[0]->name.toStdString(), testing::MatchesRegex("vqx-1-[0-9]+"));
  EXPECT_TRUE(output.players[0]->sourceReadable);
  send(1, kPlay, 3);
  // Three plays of 250 ms end at 750, so 749 is the last moment without a report.
  clock.advance(749);
  EXPECT_TRUE(ends.empty());
  clock.advance(1);
  EXPECT_EQ(ends, (std::vector<std::pair<int, qint64>>{{1, 750}}));
  // Twenty more lengths of the sound pass, which would show a fourth play or a second report.
  clock.advance(5000);
  EXPECT_EQ(ends.size(), 1u);
  EXPECT_EQ(output.players[0]->plays, 3);
}

TEST_F(SoundFixture, ANegativeLoopCountRepeatsUntilStopAndCloseReportsNoEnd) {
  send(4, kLoad, 0, kQuarterSecond);
  send(4, kPlay, -1);
  // Endless play is handed to the output as its looping flag. The 10000 ms below cover forty
  // lengths without an end.
  EXPECT_TRUE(output.players[0]->looping);
  clock.advance(10000);
  EXPECT_TRUE(ends.empty());
  send(4, kStop);
  EXPECT_EQ(output.players[0]->pauses, 1);
  // Stop only pauses and keeps the file, while close disposes the player and deletes it. The path
  // is kept here to compare the two.
  const QString file = output.players[0]->source;
  EXPECT_TRUE(QFileInfo::exists(file));
  send(4, kClose);
  EXPECT_TRUE(output.players[0]->disposed);
  EXPECT_FALSE(QFileInfo::exists(file));
  send(4, kPlay, 1);  // nothing is left to play
  EXPECT_EQ(output.players[0]->plays, 1);
}

TEST_F(SoundFixture, PlayingACompletedSoundStartsItFromTheBeginning) {
  send(2, kLoad, 0, kQuarterSecond);
  send(2, kPlay, 1);
  clock.advance(250);
  ASSERT_EQ(ends.size(), 1u);
  // The count is read first because the first play may have sought as well; only the one extra
  // seek matters.
  const int seeks = output.players[0]->seeks;
  send(2, kPlay, 1);
  EXPECT_EQ(output.players[0]->seeks, seeks + 1);
  clock.advance(250);
  EXPECT_EQ(ends.size(), 2u);
}

TEST_F(SoundFixture, AReloadNeverOverwritesTheFileOfThePlayerItReplaces) {
  send(3, kLoad, 0, kQuarterSecond);
  const QString first = output.players[0]->source;
  EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("a3.wav"));
  EXPECT_TRUE(QFileInfo(QFileInfo(first).path()).fileName().startsWith(QStringLiteral("vqx_audio_")));
  send(3, kPlay, 1);
  // Different content from the first sound, so reading the file back proves which load wrote it.
  const QByteArray other = wavFile(8000, 800);
  send(3, kLoad, 0, other);
  ASSERT_EQ(output.players.size(), 2u);
  const QString second = output.players[1]->source;
  EXPECT_NE(second, first);
  EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("a3-2.wav"));
  EXPECT_TRUE(output.players[0]->disposed);
  EXPECT_FALSE(QFileInfo::exists(first));  // deleted after its player went, never rewritten
  QFile kept(second);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), other);
  // The number in the file name goes on counting for the same id, here to 3, whichever kind
  // brought the bytes.
  send(3, kData, 0, QByteArray("ID3 data"));
  EXPECT_EQ(QFileInfo(output.players[2]->source).fileName(), QStringLiteral("a3-3.mp3"));
  EXPECT_FALSE(QFileInfo::exists(second));
  // The replaced player's end is never reported.
  clock.advance(5000);
  // The first player was started and would have ended after 250 ms, had the reload not disposed
  // it.
  EXPECT_TRUE(ends.empty());
}

TEST_F(SoundFixture, VolumesAreClampedAndStoredBeforeTheSoundIsLoaded) {
  struct Case {
    int level;
    double want;
  };
  // The order counts: 40 comes last, so 0.4 is the level the load below must pick up.
  for (const Case& c : {Case{150, 1.0}, Case{-5, 0.0}, Case{40, 0.4}}) {
    SCOPED_TRACE(c.level);
    send(9, kVolume, c.level);
    EXPECT_DOUBLE_EQ(player.appliedVolume(9), c.want);
  }
  send(9, kPlay, 1);  // before the load: nothing
  send(9, kSeek, 100);
  send(9, kStop);
  send(9, kLoad, 0, kQuarterSecond);
  ASSERT_EQ(output.players.size(), 1u);
  EXPECT_DOUBLE_EQ(output.players[0]->volume, 0.4);
  // The play sent before the load is not remembered and started later. The single seek counted
  // below shows the same for the early seek.
  EXPECT_EQ(output.players[0]->plays, 0);
  send(9, kSeek, 100);
  EXPECT_EQ(output.players[0]->seeks, 1);
  send(9, 42);  // an unknown kind does nothing
}

TEST_F(SoundFixture, MutedOrHiddenSoundsPlaySilentlyToTheirEndAndTonesAreDropped) {
  send(1, kLoad, 0, kQuarterSecond);
  send(1, kVolume, 60);
  // A tone starts by itself, without a kPlay, and gets a player of its own beside that of sound 1.
  send(0, kTone, 100, kQuarterSecond);
  ASSERT_EQ(output.players.size(), 2u);
  EXPECT_EQ(output.players[1]->plays, 1);
  // Hiding sets the volume to 0 but lets the sound run, so its end is still reported on time. A
  // tone reports no end and can simply be stopped.
  player.setVisible(false);
  EXPECT_DOUBLE_EQ(output.players[0]->volume, 0.0);
  EXPECT_EQ(output.players[1]->stops, 1);  // the tone under way stops
  send(1, kPlay, 1);
  send(0, kTone, 100, kQuarterSecond);
  EXPECT_EQ(output.players.size(), 2u);  // no player for the tone
  clock.advance(250);
  EXPECT_EQ(ends.size(), 1u);  // the muted sound still ends
  // The level 60 set earlier comes back as 0.6, so muting must not overwrite the stored volume.
  // The sound switch is checked the same way on its own.
  player.setVisible(true);
  EXPECT_DOUBLE_EQ(output.players[0]->volume, 0.6);
  player.setSoundOn(false);
  EXPECT_DOUBLE_EQ(output.players[0]->volume, 0.0);
  player.setSoundOn(true);
  EXPECT_DOUBLE_EQ(output.players[0]->volume, 0.6);
}

TEST_F(SoundFixture, ATonesPlayerAndFileGoOnceItHasPlayed) {
  send(0, kTone, 100, kQuarterSecond);
  // A second tone does not replace the first, although both use id 0. Each needs its own file,
  // since each file is deleted when its tone ends.
  send(0, kTone, 100, kQuarterSecond);
  ASSERT_EQ(output.players.size(), 2u);
  const QString a = output.players[0]->source, b = output.players[1]->source;
  EXPECT_NE(a, b);
  EXPECT_TRUE(QFileInfo(a).fileName().startsWith(QStringLiteral("tone")));
  clock.advance(250);
  EXPECT_TRUE(output.players[0]->disposed);
  EXPECT_TRUE(output.players[1]->disposed);
  EXPECT_FALSE(QFileInfo::exists(a));
  EXPECT_FALSE(QFileInfo::exists(b));
  EXPECT_TRUE(ends.empty());  // tones report no end
}

TEST_F(SoundFixture, WithoutAnOutputSoundsEndAfterTheirLength) {
  // Set before the load, because the load is where the missing output is noticed and the message
  // written.
  output.missing = true;
  testing::internal::CaptureStderr();
  // 44100 bytes a second, 22050 bytes of data: half a second, played twice.
  send(5, kLoad, 0, wavFile(22050, 22050, 44100));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::HasSubstr("[app] Âm thanh game: không có plugin phát tiếng (fake output missing) — chạy im lặng"));
  EXPECT_TRUE(GameSoundPlayer::silentMode());
  // 22050 ÷ 44100 gives 500 ms, and two plays end at 1000.
  send(5, kPlay, 2);
  clock.advance(999);
  EXPECT_TRUE(ends.empty());
  clock.advance(1);
  EXPECT_EQ(ends, (std::vector<std::pair<int, qint64>>{{5, 1000}}));
  // Stop cancels; a sound of unknown length counts as one second; play without end never ends.
  send(6, kPlay, 1);
  // Ids 6, 7 and 8 were never loaded, so their length is unknown. They start at 1000, and only 7
  // may report, one second later at 2000.
  send(6, kStop);
  send(7, kPlay, 1);
  send(8, kPlay, -1);
  clock.advance(10000);
  EXPECT_EQ(ends, (std::vector<std::pair<int, qint64>>{{5, 1000}, {7, 2000}}));
}

TEST_F(SoundFixture, DisposeReleasesEverythingAndReportsNothingLater) {
  send(1, kLoad, 0, kQuarterSecond);
  send(1, kPlay, 1);
  // Read while the player is alive, to check afterwards that dispose removed the whole folder.
  const QString folder = player.folder();
  ASSERT_TRUE(QFileInfo(folder).isDir());
  // Not awaited on purpose: dispose is called with this load possibly still queued, and both
  // futures must finish all the same.
  QFuture<void> pending = player.handle(2, kLoad, 0, kQuarterSecond);
  QFuture<void> done = player.dispose();
  ASSERT_TRUE(waitFinished(done));
  ASSERT_TRUE(waitFinished(pending));
  // The load sent just before may or may not have made its player first; either way none is left.
  const size_t made = output.players.size();
  ASSERT_GE(made, 1u);
  for (size_t i = 0; i < made; ++i) EXPECT_TRUE(output.players[i]->disposed) << i;
  EXPECT_FALSE(QFileInfo::exists(folder));
  clock.advance(1000);
  EXPECT_TRUE(ends.empty());
  // A second dispose and any later event still finish their futures, so no caller waits forever,
  // but they create no player.
  EXPECT_TRUE(waitFinished(player.dispose()));
  EXPECT_TRUE(waitFinished(player.handle(1, kPlay, 1, std::nullopt)));
  EXPECT_TRUE(waitFinished(player.handle(3, kLoad, 0, kQuarterSecond)));
  EXPECT_EQ(output.players.size(), made);
}

// The length is data bytes × 1000 ÷ byte rate, never below 50 ms. Where it cannot be worked out,
// 1000 stands in.
TEST(SoundLength, WavLengthComesFromTheDataChunkAndTheByteRate) {
  struct Case {
    const char* name;
    QByteArray wav;
    qint64 want;
  };
  QByteArray padded = wavFile(8000, 8000);
  // Offset 36 is just behind the RIFF header (12 bytes) and the format chunk (24). The new chunk
  // has 8 bytes of header, 3 of content and 1 of padding; without skipping the padding, a reader
  // would miss the data chunk by one byte.
  padded.insert(36, QByteArray("LIST\x03\x00\x00\x00xyz\x00", 12));  // an odd chunk with its pad byte
  const std::vector<Case> cases = {
      {"half a second", wavFile(22050, 22050, 44100), 500},
      {"very short", wavFile(22050, 2), 50},
      {"no byte rate", [] {
         QByteArray b = wavFile(22050, 100);
         // Bytes 28 to 31 hold the byte rate, and zero there must not become a divisor.
         b[28] = b[29] = b[30] = b[31] = 0;
         return b;
       }(), 1000},
      {"a chunk before the data", padded, 500},
      {"shorter than 32 bytes", QByteArray("RIFF"), 1000},
      {"no data chunk", wavFile(22050, 100).left(36), 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wavLengthMs(c.wav), c.want);
  }
}

TEST(SoundLength, Mp3LengthComesFromTheFirstFrameHeader) {
  // Builds size bytes that are zero except for the start of a frame header: b carries the MPEG
  // version and layer, c the bit rate index in its upper four bits.
  auto frame = [](uchar b, uchar c, int size) {
    QByteArray d(size, '\0');
    d[0] = char(0xFF);
    d[1] = char(b);
    d[2] = char(c);
    return d;
  };
  struct Case {
    const char* name;
    QByteArray mp3;
    qint64 want;
  };
  // The tag's size field uses seven bits a byte, so 01 00 means 128, the length of the filler. The
  // tag must not count as sound: 32000 × 8 ÷ 128 is 2000 ms, with it the result would be 2008.
  const QByteArray id3 = QByteArray("ID3\x03\x00\x00\x00\x00\x01\x00", 10) + QByteArray(128, 'x');
  const std::vector<Case> cases = {
      {"MPEG 1 at 128 kbit/s", frame(0xFB, 0x90, 16000), 1000},           // 16000 bytes × 8 ÷ 128
      {"MPEG 2 at 64 kbit/s", frame(0xF3, 0x80, 8000), 1000},             // table of the others: 64
      {"after an ID3 tag", id3 + frame(0xFB, 0x90, 32000), 2000},
      {"a layer II header is not taken", frame(0xFD, 0x90, 16000), 1000},
      {"nothing but noise", QByteArray(5000, 'n'), 1000},
      {"a tiny frame", frame(0xFB, 0x90, 100), 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mp3LengthMs(c.mp3), c.want);
  }
}

}  // namespace
