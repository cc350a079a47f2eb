// The remote screen's framebuffer: RfbDecoder applies one FramebufferUpdate at a time (Raw,
// CopyRect, ZRLE, DesktopSize) to the pixels of the whole screen, ZRLE through one zlib stream
// that lasts for the connection. Pure bytes to pixels: no sockets, threads or Qt, so that the
// decode worker, the in-place decoding of the client and the fuzz target share it. One thread
// uses a decoder at a time.
//
// Pixels are 32-bit words 0xFF000000 | blue << 16 | green << 8 | red: on this little-endian
// machine their bytes are R, G, B, A with A 255, the order the picture is shown in. Every word
// the decoder writes is opaque.
//
// Bad input never reads or writes outside the update, the inflated bytes, the pixels, the tile
// or the palette, and nothing is allocated for a size before it has been checked against the
// limits below. What was applied before a failure stays in the pixels.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

static_assert(std::endian::native == std::endian::little, "pixel words are read as R, G, B, A bytes");

// The largest framebuffer or rectangle side taken from a server.
inline constexpr int kRfbMaxSide = 4096;

// The most inflated bytes a ZRLE rectangle of w x h can need: per 64 x 64 tile a subencoding byte
// and a palette of 127 colours, per pixel at most 4 bytes (a one-pixel run of plain RLE).
std::size_t zrleInflatedBound(int w, int h);
// The most zlib bytes a ZRLE rectangle may carry: its inflated bound plus the stream's own
// overhead (stored blocks, flush markers, the header).
std::size_t zrleDataBound(int w, int h);

// A failure of the data with the text the user sees (UTF-8).
class RfbDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// Data that ends early or a broken zlib stream: a general failure, for the log only; the session
// ends with its general decoding text.
class RfbDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The user texts of the decoder's failures.
std::string rfbStrangeDataText();                 // "Dữ Liệu Màn Hình Lạ"
std::string rfbUnknownEncodingText(std::int32_t encoding);  // "Mã Hóa Màn Hình Lạ (<n>)"

// One block of pixel words; shared between whoever wrote it and whoever shows it.
class PixelBlock {
 public:
  explicit PixelBlock(std::size_t words);
  std::uint32_t* words() { return m_words.get(); }
  const std::uint32_t* words() const { return m_words.get(); }
  std::size_t size() const { return m_size; }
  const std::uint8_t* bytes() const { return reinterpret_cast<const std::uint8_t*>(m_words.get()); }

 private:
  std::unique_ptr<std::uint32_t[]> m_words;
  std::size_t m_size;
};

// One zlib stream (zlib header, 2^15-byte window) whose state runs on across calls.
class ZlibInflater {
 public:
  ZlibInflater();
  ~ZlibInflater();
  ZlibInflater(const ZlibInflater&) = delete;
  ZlibInflater& operator=(const ZlibInflater&) = delete;

  // Feeds all of `in` and gives everything the stream then yields (flushed), valid until the
  // next call. Throws RfbDataError when the stream is broken or yields more than maxOut bytes.
  std::span<const std::uint8_t> inflate(std::span<const std::uint8_t> in, std::size_t maxOut);

 private:
  struct Stream;
  std::unique_ptr<Stream> m_stream;
  std::vector<std::uint8_t> m_out;  // only grows, so that its bytes are not cleared again each call
};

class RfbDecoder {
 public:
  // The inflater may be null (ZRLE then fails); it must outlive the decoder.
  explicit RfbDecoder(ZlibInflater* inflater);

  // Opaque black pixels of w x h (also when the size is unchanged). The old block stays with
  // whoever still holds it. Sides must be within kRfbMaxSide.
  void resize(int w, int h);
  // Applies every rectangle of one update: the FramebufferUpdate message without its type byte
  // (padding, rectangle count, rectangles). Throws RfbDecodeError or RfbDataError.
  void decodeUpdate(std::span<const std::uint8_t> update);

  int width() const { return m_width; }
  int height() const { return m_height; }
  // The current pixels; later decoding shows in them until the next resize.
  const std::shared_ptr<PixelBlock>& pixels() const { return m_pixels; }
  std::span<const std::uint8_t> pixelBytes() const;

 private:
  void rawRect(std::span<const std::uint8_t> payload, int x, int y, int w, int h);
  void copyRect(int sx, int sy, int x, int y, int w, int h);
  void zrleRect(std::span<const std::uint8_t> data, int x, int y, int w, int h);
  void putTile(int x, int y, int tw, int th);

  ZlibInflater* m_inflater;
  int m_width = 0;
  int m_height = 0;
  std::shared_ptr<PixelBlock> m_pixels;
  std::vector<std::uint32_t> m_tile;
  std::vector<std::uint32_t> m_palette;
};
