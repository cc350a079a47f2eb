/*
 * Turns update bytes into framebuffer pixels. A checked cursor walks the update, and its
 * rectangles are applied in order, each on the pixels the previous ones left. Compressed
 * rectangles pass through one running zlib stream, are unpacked tile by tile into a scratch buffer
 * and copied from there. Parts outside the framebuffer are clipped, yet their payload is consumed
 * whole, so that the next rectangle starts at the right byte.
 */
#include "cloud/rfb_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr int kTileSide = 64;
constexpr std::uint32_t kOpaque = 0xFF000000u;

// Reads over one byte range; every read is checked and names what it wanted.
class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> data) : m_data(data) {}
  std::span<const std::uint8_t> take(std::size_t n, const char* what) {
    // Compared by subtraction because m_pos never exceeds the size, whereas m_pos + n could wrap.
    // With 10 bytes and position 8, asking for 3 throws and leaves the position alone.
    if (n > m_data.size() - m_pos) throw RfbDataError(std::string("truncated screen data: ") + what);
    auto part = m_data.subspan(m_pos, n);
    m_pos += n;
    return part;
  }
  std::uint8_t u8(const char* what) { return take(1, what)[0]; }
  std::uint16_t u16(const char* what) {
    auto b = take(2, what);
    // Numbers arrive high byte first: 01 02 reads as 258.
    return std::uint16_t(b[0] << 8 | b[1]);
  }
  std::uint32_t u32(const char* what) {
    auto b = take(4, what);
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
  }
  // R, G, B of a compressed pixel.
  std::uint32_t cpixel(const char* what) {
    auto b = take(3, what);
    // The bytes 10 20 30 (hex) become 0xFF302010.
    return kOpaque | std::uint32_t(b[2]) << 16 | std::uint32_t(b[1]) << 8 | b[0];
  }
  // 1 + the sum of the bytes, which go on while a byte is 255.
  std::size_t runLength() {
    // The bytes 255, 255, 4 give 515. A length may exceed the tile, so callers cut it to the
    // pixels left.
    std::size_t sum = 0;
    std::uint8_t b;
    do {
      b = u8("run length");
      sum += b;
    } while (b == 255);
    return sum + 1;
  }

 private:
  std::span<const std::uint8_t> m_data;
  std::size_t m_pos = 0;
};

std::size_t tileCount(int w, int h) {
  // Rounds up in both directions: 100 x 64 makes 2 x 1 tiles, and a zero side makes none.
  return std::size_t((w + kTileSide - 1) / kTileSide) * std::size_t((h + kTileSide - 1) / kTileSide);
}

void checkSides(int w, int h) {
  // Only the upper limit is tested, as update sides come from unsigned 16-bit fields. At 4096 x
  // 4096 the byte count is 67,108,864, so later products stay small.
  if (w > kRfbMaxSide || h > kRfbMaxSide) throw RfbDecodeError(rfbStrangeDataText());
}

}  // namespace

std::size_t zrleInflatedBound(int w, int h) {
  // One full tile gives 382 + 16,384 = 16,766 bytes.
  return tileCount(w, h) * (1 + 127 * 3) + std::size_t(w) * std::size_t(h) * 4;
}

std::size_t zrleDataBound(int w, int h) {
  const std::size_t inflated = zrleInflatedBound(w, h);
  return inflated + inflated / 16 + 1024;
}

std::string rfbStrangeDataText() { return "Dữ Liệu Màn Hình Lạ"; }

std::string rfbUnknownEncodingText(std::int32_t encoding) {
  return "Mã Hóa Màn Hình Lạ (" + std::to_string(encoding) + ")";
}

// The words are left uninitialised, so whoever creates a block must fill it before it is read.
PixelBlock::PixelBlock(std::size_t words) : m_words(new std::uint32_t[words]), m_size(words) {}

// Kept on the heap because zlib's internal state points back to its z_stream, which must not move.
struct ZlibInflater::Stream {
  z_stream z{};
  bool ended = false;
};

ZlibInflater::ZlibInflater() : m_stream(std::make_unique<Stream>()) {
  if (inflateInit(&m_stream->z) != Z_OK) throw std::bad_alloc();
}

ZlibInflater::~ZlibInflater() { inflateEnd(&m_stream->z); }

std::span<const std::uint8_t> ZlibInflater::inflate(std::span<const std::uint8_t> in, std::size_t maxOut) {
  if (in.empty()) return {};
  if (m_stream->ended) throw RfbDataError("zlib data after the end of the stream");
  z_stream& z = m_stream->z;
  constexpr std::size_t kStep = 64 * 1024;
  std::size_t produced = 0;
  std::size_t fed = 0;  // fed in pieces that zlib's counters hold
  while (true) {
    if (z.avail_in == 0 && fed < in.size()) {
      const std::size_t piece = std::min<std::size_t>(in.size() - fed, std::numeric_limits<uInt>::max());
      z.next_in = const_cast<Bytef*>(in.data() + fed);
      z.avail_in = uInt(piece);
      fed += piece;
    }
    // One byte more than allowed tells an over-long output from one that fits exactly.
    const std::size_t room = std::min(kStep, maxOut + 1 - produced);
    // Doubling keeps reallocations few, and the cap stops growth at one byte past the limit. With
    // maxOut 100,000 and an empty buffer, the sizes are 65,536 and then 100,001.
    if (m_out.size() < produced + room) m_out.resize(std::max(produced + room, std::min(maxOut + 1, m_out.size() * 2)));
    z.next_out = m_out.data() + produced;
    z.avail_out = uInt(room);
    const int ret = ::inflate(&z, Z_SYNC_FLUSH);
    produced += room - z.avail_out;
    const bool allTaken = z.avail_in == 0 && fed == in.size();
    if (produced > maxOut) throw RfbDataError("zlib data inflates past its rectangle");
    if (ret == Z_STREAM_END) {
      m_stream->ended = true;
      if (!allTaken) throw RfbDataError("zlib data after the end of the stream");
      break;
    }
    // Not fatal in zlib: it comes when the previous pass used up the input and filled the room
    // exactly, so this pass had nothing to do.
    if (ret == Z_BUF_ERROR) {
      if (allTaken) break;  // everything flushed, nothing more to give
      throw RfbDataError("broken zlib data: no progress");
    }
    if (ret != Z_OK) throw RfbDataError(std::string("broken zlib data: ") + (z.msg ? z.msg : "inflate failed"));
    // Spare room shows that zlib holds nothing back. A full buffer proves nothing, so another pass
    // is made.
    if (allTaken && z.avail_out > 0) break;
  }
  return {m_out.data(), produced};
}

RfbDecoder::RfbDecoder(ZlibInflater* inflater)
    : m_inflater(inflater),
      m_pixels(std::make_shared<PixelBlock>(0)),
      m_tile(kTileSide * kTileSide),
      // Indices are not checked against a palette's size: an entry never set shows opaque black.
      m_palette(128, kOpaque) {}

void RfbDecoder::resize(int w, int h) {
  checkSides(w, h);
  // Filled before it replaces the current block, so a failed allocation leaves the old picture and
  // size intact.
  auto block = std::make_shared<PixelBlock>(std::size_t(w) * std::size_t(h));
  std::fill_n(block->words(), block->size(), kOpaque);
  m_pixels = std::move(block);
  m_width = w;
  m_height = h;
}

std::span<const std::uint8_t> RfbDecoder::pixelBytes() const {
  return {m_pixels->bytes(), m_pixels->size() * 4};
}

void RfbDecoder::decodeUpdate(std::span<const std::uint8_t> update) {
  Cursor in(update);
  in.u8("update padding");
  const int count = in.u16("rectangle count");
  for (int r = 0; r < count; ++r) {
    const int x = in.u16("rectangle x");
    const int y = in.u16("rectangle y");
    const int w = in.u16("rectangle width");
    const int h = in.u16("rectangle height");
    // Read as signed because some encodings are negative: 0xFFFFFF21 is -223.
    const auto encoding = std::int32_t(in.u32("rectangle encoding"));
    switch (encoding) {
      case 0: {
        checkSides(w, h);
        rawRect(in.take(std::size_t(w) * std::size_t(h) * 4, "raw pixels"), x, y, w, h);
        break;
      }
      // The width and height are the new framebuffer size, and x and y are ignored. Later
      // rectangles of the same update are clipped to this size and draw on black.
      case -223:
        resize(w, h);
        break;
      case 1: {
        checkSides(w, h);
        const int sx = in.u16("copy source x");
        const int sy = in.u16("copy source y");
        copyRect(sx, sy, x, y, w, h);
        break;
      }
      case 16: {
        if (!m_inflater) throw RfbDecodeError(rfbStrangeDataText());
        checkSides(w, h);
        const std::uint32_t length = in.u32("zrle length");
        // The announced length is held to what the update still contains by take(), before zlib
        // sees a byte.
        zrleRect(in.take(length, "zrle data"), x, y, w, h);
        break;
      }
      default:
        throw RfbDecodeError(rfbUnknownEncodingText(encoding));
    }
  }
}

void RfbDecoder::rawRect(std::span<const std::uint8_t> payload, int x, int y, int w, int h) {
  // With a width of 100, a rectangle of 20 columns at x 90 keeps 10; one starting at 100 or beyond
  // keeps none.
  const int rows = std::min(h, m_height - y);
  const int cols = std::min(w, m_width - x);
  if (rows <= 0 || cols <= 0) return;
  std::uint32_t* px = m_pixels->words();
  for (int j = 0; j < rows; ++j) {
    // Source rows step by the full rectangle width, even where fewer columns are copied.
    const std::uint8_t* src = payload.data() + std::size_t(j) * std::size_t(w) * 4;
    std::uint32_t* dst = px + std::size_t(y + j) * std::size_t(m_width) + std::size_t(x);
    // The wire's R, G, B, unused bytes are already the word's byte order; only alpha is set.
    std::memcpy(dst, src, std::size_t(cols) * 4);
    for (int i = 0; i < cols; ++i) dst[i] |= kOpaque;
  }
}

void RfbDecoder::copyRect(int sx, int sy, int x, int y, int w, int h) {
  // Whichever of source and destination lies further right sets the limit: width 100, source 10,
  // destination 70 and 50 columns leave 30.
  const int cols = std::min(w, m_width - std::max(sx, x));
  const int rows = std::min(h, m_height - std::max(sy, y));
  if (cols <= 0 || rows <= 0) return;
  std::uint32_t* px = m_pixels->words();
  const auto row = [&](int r) {
    // memmove, because source and destination can overlap within one row when sy equals y.
    std::memmove(px + std::size_t(y + r) * std::size_t(m_width) + std::size_t(x),
                 px + std::size_t(sy + r) * std::size_t(m_width) + std::size_t(sx), std::size_t(cols) * 4);
  };
  // A source above its destination is read from the bottom up, before it is overwritten.
  if (sy < y) {
    // Copying three rows down by one moves the third, the second, then the first; the other order
    // would repeat the first row in all three.
    for (int r = rows - 1; r >= 0; --r) row(r);
  } else {
    for (int r = 0; r < rows; ++r) row(r);
  }
}

void RfbDecoder::zrleRect(std::span<const std::uint8_t> data, int x, int y, int w, int h) {
  // Inflated even when the rectangle lies wholly outside the picture, since the stream's state
  // must move on for later rectangles. The span holds until the next inflate, which comes after
  // this method is done.
  Cursor in(m_inflater->inflate(data, zrleInflatedBound(w, h)));
  std::uint32_t* tile = m_tile.data();
  std::uint32_t* palette = m_palette.data();
  for (int ty = 0; ty < h; ty += kTileSide) {
    // Tiles at the right and bottom edges are smaller: a rectangle 100 wide has tiles of 64 and 36
    // columns.
    const int th = std::min(kTileSide, h - ty);
    for (int tx = 0; tx < w; tx += kTileSide) {
      const int tw = std::min(kTileSide, w - tx);
      const std::size_t n = std::size_t(tw) * std::size_t(th);
      // 0 is plain pixels, 1 a single colour, 2 to 16 a packed palette, 128 plain runs and 130 to
      // 255 palette runs. The values 17 to 127 and 129 are refused.
      const int sub = in.u8("tile subencoding");
      if (sub == 0) {
        auto raw = in.take(n * 3, "tile pixels");
        for (std::size_t i = 0; i < n; ++i)
          tile[i] = kOpaque | std::uint32_t(raw[3 * i + 2]) << 16 | std::uint32_t(raw[3 * i + 1]) << 8 | raw[3 * i];
      } else if (sub == 1) {
        std::fill_n(tile, n, in.cpixel("tile colour"));
      } else if (sub <= 16) {
        for (int i = 0; i < sub; ++i) palette[i] = in.cpixel("palette");
        const int bits = sub == 2 ? 1 : sub <= 4 ? 2 : 4;
        // Each row starts on a fresh byte: 5 pixels of 1 bit take one byte, 36 pixels of 2 bits
        // take nine.
        const std::size_t rowBytes = (std::size_t(tw) * std::size_t(bits) + 7) / 8;
        auto packed = in.take(rowBytes * std::size_t(th), "packed palette indices");
        const unsigned mask = (1u << bits) - 1;
        for (int j = 0; j < th; ++j) {
          const std::uint8_t* rowData = packed.data() + std::size_t(j) * rowBytes;
          for (int i = 0; i < tw; ++i) {
            const int bit = i * bits;
            // The leftmost pixel sits in the highest bits. For 2-bit indices, pixel 5 starts at
            // bit 10, which is byte 1 shifted right by 4.
            const unsigned index = (rowData[bit >> 3] >> (8 - bits - (bit & 7))) & mask;
            tile[std::size_t(j) * std::size_t(tw) + std::size_t(i)] = palette[index];
          }
        }
      } else if (sub == 128) {
        std::size_t filled = 0;
        while (filled < n) {
          const std::uint32_t colour = in.cpixel("run colour");
          // A run is at least 1, so the loop always advances, and it is cut at the tile's end;
          // nothing carries over into the next tile.
          const std::size_t run = std::min(in.runLength(), n - filled);
          std::fill_n(tile + filled, run, colour);
          filled += run;
        }
      } else if (sub >= 130) {
        const int size = sub - 128;
        for (int i = 0; i < size; ++i) palette[i] = in.cpixel("palette");
        std::size_t filled = 0;
        while (filled < n) {
          const std::uint8_t b = in.u8("palette run index");
          const std::uint32_t colour = palette[b & 127];
          // The high bit announces a run length: 0x83 0x04 paints entry 3 five times, while 0x03
          // alone paints it once. The low seven bits cannot pass the palette's 128 entries.
          const std::size_t run = (b & 128) ? std::min(in.runLength(), n - filled) : 1;
          std::fill_n(tile + filled, run, colour);
          filled += run;
        }
      } else {
        throw RfbDecodeError(rfbStrangeDataText());
      }
      putTile(x + tx, y + ty, tw, th);
    }
  }
}

void RfbDecoder::putTile(int x, int y, int tw, int th) {
  // Clips the tile to the framebuffer, but its rows stay tw words apart. With a width of 100 and a
  // tile at x 50, 50 of 64 columns are copied per row; the next tile, at 114, is skipped.
  const int cols = std::min(tw, m_width - x);
  const int rows = std::min(th, m_height - y);
  if (cols <= 0 || rows <= 0) return;
  std::uint32_t* px = m_pixels->words();
  for (int j = 0; j < rows; ++j)
    std::memcpy(px + std::size_t(y + j) * std::size_t(m_width) + std::size_t(x),
                m_tile.data() + std::size_t(j) * std::size_t(tw), std::size_t(cols) * 4);
}
