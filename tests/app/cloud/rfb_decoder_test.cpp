// The framebuffer decoder on byte-built updates: each encoding, the clipping and copy order,
// ZRLE tiles and their subencodings, one zlib stream across updates, and bad or truncated input
// ending in a clear error without reading, writing or allocating past a limit.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cloud/rfb_decoder.h"
#include "rfb_bytes.h"

namespace {

using namespace rfbtest;

std::uint32_t rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return 0xFF000000u | std::uint32_t(b) << 16 | std::uint32_t(g) << 8 | r;
}

std::uint32_t at(const RfbDecoder& d, int x, int y) { return d.pixels()->words()[y * d.width() + x]; }

Bytes bytesOf(const RfbDecoder& d) { return Bytes(d.pixelBytes().begin(), d.pixelBytes().end()); }

struct Fixture {
  ZlibInflater inflater;
  RfbDecoder decoder{&inflater};
  Deflater deflater;
  explicit Fixture(int w, int h) { decoder.resize(w, h); }
  void apply(unsigned count, const Bytes& rects) { decoder.decodeUpdate(update(count, rects)); }
};

TEST(RfbDecoder, ResizedPicturesAreOpaqueBlackAndRawPixelsTakeRgbWithFullAlpha) {
  Fixture f(2, 1);
  EXPECT_EQ(bytesOf(f.decoder), (Bytes{0, 0, 0, 255, 0, 0, 0, 255}));
  f.apply(1, cat({rect(0, 0, 2, 1, 0), {10, 20, 30, 99, 40, 50, 60, 0}}));
  EXPECT_EQ(bytesOf(f.decoder), (Bytes{10, 20, 30, 255, 40, 50, 60, 255}));
  // A resize to the same size still drops the picture.
  f.decoder.resize(2, 1);
  EXPECT_EQ(bytesOf(f.decoder), (Bytes{0, 0, 0, 255, 0, 0, 0, 255}));
}

TEST(RfbDecoder, RawRectanglePastTheEdgesWritesOnlyInsideAndKeepsItsRowLength) {
  Fixture f(3, 2);
  // 2 x 3 at (2, 0): only column 2 of rows 0 and 1 is inside; payload rows are 2 pixels long.
  Bytes payload;
  for (std::uint8_t v : {1, 2, 3, 4, 5, 6}) payload.insert(payload.end(), {v, v, v, 0});
  f.apply(1, cat({rect(2, 0, 2, 3, 0), payload}));
  EXPECT_EQ(at(f.decoder, 2, 0), rgb(1, 1, 1));
  EXPECT_EQ(at(f.decoder, 2, 1), rgb(3, 3, 3));
  EXPECT_EQ(at(f.decoder, 1, 1), rgb(0, 0, 0));
}

TEST(RfbDecoder, CopyRectOneRowDownMovesTheBlockInsteadOfSmearingItsTopRow) {
  Fixture f(2, 3);
  f.apply(3, cat({rect(0, 0, 2, 1, 0), rawFill(2, 1, 10, 0, 0), rect(0, 1, 2, 1, 0), rawFill(2, 1, 20, 0, 0),
                  rect(0, 2, 2, 1, 0), rawFill(2, 1, 30, 0, 0)}));
  // The top two rows to y = 1 (source y = y - 1).
  Bytes copy = rect(0, 1, 2, 2, 1);
  put16(copy, 0);
  put16(copy, 0);
  f.apply(1, copy);
  EXPECT_EQ(at(f.decoder, 1, 0), rgb(10, 0, 0));
  EXPECT_EQ(at(f.decoder, 1, 1), rgb(10, 0, 0));
  EXPECT_EQ(at(f.decoder, 1, 2), rgb(20, 0, 0));
  // And back up, from the top down: rows 1, 2 to rows 0, 1.
  copy = rect(0, 0, 2, 2, 1);
  put16(copy, 0);
  put16(copy, 1);
  f.apply(1, copy);
  EXPECT_EQ(at(f.decoder, 0, 0), rgb(10, 0, 0));
  EXPECT_EQ(at(f.decoder, 0, 1), rgb(20, 0, 0));
}

TEST(RfbDecoder, ZrleCutsARectangleIntoTilesRowByRowFromTheTopLeft) {
  Fixture f(100, 70);
  // 100 x 70: tiles 64 x 64, 36 x 64, 64 x 6, 36 x 6, each one solid colour in that order.
  Bytes tiles;
  for (std::uint8_t c : {1, 2, 3, 4}) append(tiles, cat({{1}, cpixel(c, 0, 0)}));
  f.apply(1, zrleRect(0, 0, 100, 70, f.deflater, tiles));
  EXPECT_EQ(at(f.decoder, 63, 63), rgb(1, 0, 0));
  EXPECT_EQ(at(f.decoder, 64, 0), rgb(2, 0, 0));
  EXPECT_EQ(at(f.decoder, 99, 63), rgb(2, 0, 0));
  EXPECT_EQ(at(f.decoder, 0, 64), rgb(3, 0, 0));
  EXPECT_EQ(at(f.decoder, 99, 69), rgb(4, 0, 0));
}

TEST(RfbDecoder, ZrleSubencodingsGiveTheirPixels) {
  struct Case {
    const char* name;
    int w, h;
    Bytes tile;
    std::vector<std::uint32_t> want;  // row-major
  };
  const std::uint32_t A = rgb(200, 10, 20), B = rgb(5, 6, 7), C = rgb(0, 255, 0);
  const std::vector<Case> cases = {
      {"raw cpixels", 2, 1, cat({{0}, cpixel(200, 10, 20), cpixel(5, 6, 7)}), {A, B}},
      {"solid", 2, 2, cat({{1}, cpixel(5, 6, 7)}), {B, B, B, B}},
      // 2 colours, 1 bit each, a row of 10 in 2 bytes: 10 0000 00 | 01 ......
      {"two colours", 10, 1, cat({{2}, cpixel(200, 10, 20), cpixel(5, 6, 7), {0x80, 0x40}}),
       {B, A, A, A, A, A, A, A, A, B}},
      // 3 colours, 2 bits each, a row of 10 in 3 bytes.
      {"three colours", 10, 1,
       cat({{3}, cpixel(200, 10, 20), cpixel(5, 6, 7), cpixel(0, 255, 0), {0b00011000, 0, 0b01100000}}),
       {A, B, C, A, A, A, A, A, B, C}},
      // 16 colours, 4 bits each, a row of 10 in 5 bytes; index 15 names the last one.
      {"sixteen colours", 10, 1,
       [&] {
         Bytes t{16};
         for (int i = 0; i < 15; ++i) append(t, cpixel(5, 6, 7));
         append(t, cpixel(0, 255, 0));
         append(t, {0xF0, 0, 0, 0, 0x0F});
         return t;
       }(),
       {C, B, B, B, B, B, B, B, B, C}},
      // Plain RLE: a run of 3 (length byte 2), then one of 1.
      {"plain rle", 4, 1, cat({{128}, cpixel(200, 10, 20), {2}, cpixel(5, 6, 7), {0}}), {A, A, A, B}},
      // Palette RLE: a single pixel of entry 1, a run of entry 0 for 2, another single of 1.
      {"palette rle", 4, 1, cat({{130}, cpixel(200, 10, 20), cpixel(5, 6, 7), {1, 0x80, 1, 1}}), {B, A, A, B}},
      // A run that would pass the end of the tile stops there.
      {"run past the tile", 2, 1, cat({{128}, cpixel(5, 6, 7), {200}}), {B, B}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.w, c.h);
    f.apply(1, zrleRect(0, 0, unsigned(c.w), unsigned(c.h), f.deflater, c.tile));
    std::vector<std::uint32_t> got(f.decoder.pixels()->words(), f.decoder.pixels()->words() + c.w * c.h);
    EXPECT_EQ(got, c.want);
  }
}

TEST(RfbDecoder, ARunLengthOf255And255And3CoversFiveHundredAndFourteenPixels) {
  Fixture f(64, 64);
  // 1 + 255 + 255 + 3 = 514 pixels of A, then B for the rest of the tile (4096 - 514 = 3582).
  Bytes tile = cat({{128}, cpixel(9, 9, 9), {255, 255, 3}, cpixel(1, 2, 3)});
  std::size_t rest = 3582 - 1;
  while (rest >= 255) {
    tile.push_back(255);
    rest -= 255;
  }
  tile.push_back(std::uint8_t(rest));
  f.apply(1, zrleRect(0, 0, 64, 64, f.deflater, tile));
  EXPECT_EQ(at(f.decoder, 513 % 64, 513 / 64), rgb(9, 9, 9));
  EXPECT_EQ(at(f.decoder, 514 % 64, 514 / 64), rgb(1, 2, 3));
  EXPECT_EQ(at(f.decoder, 63, 63), rgb(1, 2, 3));
}

TEST(RfbDecoder, APaletteIndexPastThePaletteStaysOpaque) {
  Fixture f(2, 1);
  // A palette of 5 (4-bit indices); index 7 names an entry never set.
  Bytes tile = cat({{5}, cpixel(1, 1, 1), cpixel(2, 2, 2), cpixel(3, 3, 3), cpixel(4, 4, 4), cpixel(5, 5, 5), {0x07}});
  f.apply(1, zrleRect(0, 0, 2, 1, f.deflater, tile));
  EXPECT_EQ(at(f.decoder, 0, 0), rgb(1, 1, 1));
  EXPECT_EQ(at(f.decoder, 1, 0) >> 24, 0xFFu);
}

TEST(RfbDecoder, TwoUpdatesShareOneZlibStream) {
  Fixture f(2, 1);
  Bytes first = update(1, zrleRect(0, 0, 2, 1, f.deflater, cat({{1}, cpixel(1, 2, 3)})));
  Bytes second = update(1, zrleRect(0, 0, 2, 1, f.deflater, cat({{1}, cpixel(4, 5, 6)})));
  // Alone, the second rectangle's bytes are no zlib stream.
  ZlibInflater freshInflater;
  RfbDecoder fresh(&freshInflater);
  fresh.resize(2, 1);
  EXPECT_THROW(fresh.decodeUpdate(second), RfbDataError);
  f.decoder.decodeUpdate(first);
  f.decoder.decodeUpdate(second);
  EXPECT_EQ(at(f.decoder, 1, 0), rgb(4, 5, 6));
}

TEST(RfbDecoder, DesktopSizeInTheMiddleStartsABlackPictureThatLaterRectanglesDrawOn) {
  Fixture f(2, 2);
  f.apply(3, cat({rect(0, 0, 2, 2, 0), rawFill(2, 2, 50, 50, 50), rect(0, 0, 3, 1, -223), rect(2, 0, 1, 1, 0),
                  rawFill(1, 1, 7, 8, 9)}));
  ASSERT_EQ(f.decoder.width(), 3);
  ASSERT_EQ(f.decoder.height(), 1);
  EXPECT_EQ(at(f.decoder, 0, 0), rgb(0, 0, 0));
  EXPECT_EQ(at(f.decoder, 2, 0), rgb(7, 8, 9));
}

// What a bad update does: the text of an RfbDecodeError, or a general RfbDataError ("").
struct BadCase {
  const char* name;
  std::function<Bytes(Deflater&)> update;
  std::string text;
};

TEST(RfbDecoder, BadAndTruncatedUpdatesFailWithTheirTextAndKeepWhatCameBefore) {
  const std::string strange = "Dữ Liệu Màn Hình Lạ";
  auto solid = [](std::uint8_t r) { return cat({{1}, cpixel(r, 0, 0)}); };
  const std::vector<BadCase> cases = {
      {"unknown encoding after a raw rectangle",
       [](Deflater&) { return update(2, cat({rect(0, 0, 1, 1, 0), rawFill(1, 1, 9, 9, 9), rect(0, 0, 1, 1, 7)})); },
       "Mã Hóa Màn Hình Lạ (7)"},
      {"negative unknown encoding", [](Deflater&) { return update(1, rect(0, 0, 1, 1, -224)); },
       "Mã Hóa Màn Hình Lạ (-224)"},
      {"subencoding 17", [&](Deflater& d) { return update(1, zrleRect(0, 0, 1, 1, d, {17})); }, strange},
      {"subencoding 127", [&](Deflater& d) { return update(1, zrleRect(0, 0, 1, 1, d, {127})); }, strange},
      {"subencoding 129", [&](Deflater& d) { return update(1, zrleRect(0, 0, 1, 1, d, {129})); }, strange},
      {"desktop size of 65535 x 65535", [](Deflater&) { return update(1, rect(0, 0, 65535, 65535, -223)); }, strange},
      {"raw rectangle of 65535 x 65535 and no pixels",
       [](Deflater&) { return update(1, rect(0, 0, 65535, 65535, 0)); }, strange},
      {"empty update", [](Deflater&) { return Bytes{}; }, ""},
      {"count of two and one rectangle",
       [](Deflater&) { return update(2, cat({rect(0, 0, 1, 1, 0), rawFill(1, 1, 1, 1, 1)})); }, ""},
      {"half a rectangle header", [](Deflater&) { return update(1, Bytes{0, 0, 0, 0, 0, 1}); }, ""},
      {"raw pixels cut short", [](Deflater&) { return update(1, cat({rect(0, 0, 2, 1, 0), {1, 2, 3, 4}})); }, ""},
      {"copy source cut short", [](Deflater&) { return update(1, cat({rect(0, 0, 1, 1, 1), {0}})); }, ""},
      {"zrle length past the update",
       [](Deflater&) {
         Bytes r = rect(0, 0, 1, 1, 16);
         put32(r, 0xFFFFFFFF);
         return update(1, cat({r, {1, 2, 3}}));
       },
       ""},
      {"zrle data that is no zlib",
       [](Deflater&) {
         Bytes r = rect(0, 0, 1, 1, 16);
         put32(r, 4);
         return update(1, cat({r, {0xde, 0xad, 0xbe, 0xef}}));
       },
       ""},
      {"tiles that end early", [&](Deflater& d) { return update(1, zrleRect(0, 0, 128, 1, d, solid(1))); }, ""},
      {"palette cut short", [&](Deflater& d) { return update(1, zrleRect(0, 0, 4, 1, d, {16, 1, 2, 3})); }, ""},
      {"run length cut short", [&](Deflater& d) { return update(1, zrleRect(0, 0, 4, 1, d, {128, 1, 2, 3, 255})); },
       ""},
      {"zlib data inflating far past its rectangle",
       [&](Deflater& d) { return update(1, zrleRect(0, 0, 1, 1, d, Bytes(10 << 20, 0))); }, ""},
      {"zlib stream cut in the middle",
       [&](Deflater& d) {
         Bytes tiles = solid(1);
         for (int i = 0; i < 3; ++i) append(tiles, solid(std::uint8_t(i)));
         Bytes data = d(tiles);
         data.resize(data.size() / 2);
         Bytes r = rect(0, 0, 256, 1, 16);
         put32(r, std::uint32_t(data.size()));
         return update(1, cat({r, data}));
       },
       ""},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(2, 2);
    const Bytes bytes = c.update(f.deflater);
    try {
      f.decoder.decodeUpdate(bytes);
      ADD_FAILURE() << "no failure";
    } catch (const RfbDecodeError& e) {
      EXPECT_EQ(e.what(), c.text);
    } catch (const RfbDataError& e) {
      EXPECT_EQ(c.text, "") << "a general failure: " << e.what();
    }
  }
  // What came before the failure stays applied.
  Fixture f(2, 2);
  EXPECT_THROW(f.decoder.decodeUpdate(cases[0].update(f.deflater)), RfbDecodeError);
  EXPECT_EQ(at(f.decoder, 0, 0), rgb(9, 9, 9));
}

TEST(RfbDecoder, ZrleWithoutAnInflaterFails) {
  RfbDecoder decoder(nullptr);
  decoder.resize(1, 1);
  Deflater d;
  try {
    decoder.decodeUpdate(update(1, zrleRect(0, 0, 1, 1, d, {1, 1, 2, 3})));
    ADD_FAILURE() << "no failure";
  } catch (const RfbDecodeError& e) {
    EXPECT_STREQ(e.what(), "Dữ Liệu Màn Hình Lạ");
  }
}

}  // namespace
