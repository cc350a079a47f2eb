// Builders of the image tests: PNG files of any colour type written by libpng, PNG chunks put
// together by hand (for damaged files), GIF files with a literal-only LZW coder, and JPEG files
// from TurboJPEG.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace kv::test {

using Bytes = std::vector<uint8_t>;

// ---- PNG through libpng ------------------------------------------------------------------------

struct PngSpec {
  uint32_t width = 1, height = 1;
  int bit_depth = 8;
  int colour_type = PNG_COLOR_TYPE_RGBA;
  bool interlaced = false;
  Bytes rows;                     // height rows of packed samples as PNG stores them (16-bit big-endian)
  std::vector<png_color> palette;
  Bytes palette_alpha;            // tRNS of a palette image
  std::optional<png_color_16> key;  // tRNS of a grey or RGB image
};

inline void png_test_write(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
inline void png_test_flush(png_structp) {}

// Only trivially destructible locals: libpng leaves by longjmp on an error.
inline bool png_test_encode(const PngSpec* spec, Bytes* out, png_bytep* rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, png_test_write, png_test_flush);
  png_set_IHDR(png, info, spec->width, spec->height, spec->bit_depth, spec->colour_type,
               spec->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!spec->palette.empty()) png_set_PLTE(png, info, spec->palette.data(), int(spec->palette.size()));
  if (!spec->palette_alpha.empty()) {
    png_set_tRNS(png, info, spec->palette_alpha.data(), int(spec->palette_alpha.size()), nullptr);
  }
  if (spec->key) png_set_tRNS(png, info, nullptr, 0, &*spec->key);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

inline Bytes png_file(PngSpec spec) {
  Bytes out;
  const size_t stride = spec.rows.size() / spec.height;
  std::vector<png_bytep> rows;
  for (uint32_t y = 0; y < spec.height; ++y) rows.push_back(spec.rows.data() + y * stride);
  EXPECT_TRUE(png_test_encode(&spec, &out, rows.data()));
  return out;
}

// ---- PNG chunks by hand --------------------------------------------------------------------------

inline void put_be32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

inline Bytes png_signature() { return {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}; }

// Length, type, data and the CRC over type and data (spoilt on request).
inline Bytes png_chunk(std::string_view type, const Bytes& data, bool good_crc = true) {
  Bytes c;
  put_be32(c, uint32_t(data.size()));
  c.insert(c.end(), type.begin(), type.end());
  c.insert(c.end(), data.begin(), data.end());
  uint32_t crc = uint32_t(crc32(0, c.data() + 4, uInt(c.size() - 4)));
  put_be32(c, good_crc ? crc : crc ^ 1);
  return c;
}

inline Bytes ihdr_data(uint32_t w, uint32_t h, uint8_t depth, uint8_t colour, uint8_t interlace = 0) {
  Bytes d;
  put_be32(d, w);
  put_be32(d, h);
  d.insert(d.end(), {depth, colour, 0 /* deflate */, 0 /* adaptive filters */, interlace});
  return d;
}

inline Bytes zlib_bytes(const Bytes& raw) {
  uLongf n = compressBound(uLong(raw.size()));
  Bytes out(n);
  EXPECT_EQ(compress2(out.data(), &n, raw.data(), uLong(raw.size()), 9), Z_OK);
  out.resize(n);
  return out;
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A 1-bit grey PNG of all-black rows (filter byte 0 each): big sizes compress to little.
inline Bytes black_bilevel_png(uint32_t w, uint32_t h) {
  const size_t row = 1 + (size_t(w) + 7) / 8;
  return cat({png_signature(), png_chunk("IHDR", ihdr_data(w, h, 1, 0)),
              png_chunk("IDAT", zlib_bytes(Bytes(row * h, 0))), png_chunk("IEND", {})});
}

// ---- GIF -----------------------------------------------------------------------------------------

// LZW data that sends every index as a literal, with a clear code before each one, so the
// code width never grows: min_code_size + 1 bits per code, least significant bit first.
inline Bytes gif_lzw(const Bytes& indices, int min_code_size, bool end_code = true) {
  Bytes out;
  uint32_t acc = 0;
  int bits = 0;
  const int width = min_code_size + 1;
  auto put = [&](uint32_t code) {
    acc |= code << bits;
    bits += width;
    while (bits >= 8) {
      out.push_back(uint8_t(acc));
      acc >>= 8;
      bits -= 8;
    }
  };
  const uint32_t clear = 1u << min_code_size;
  for (uint8_t i : indices) {
    put(clear);
    put(i);
  }
  if (end_code) put(clear + 1);
  if (bits > 0) out.push_back(uint8_t(acc));
  return out;
}

// Data sub-blocks of at most 255 bytes and the terminator.
inline Bytes gif_blocks(const Bytes& data, bool terminator = true) {
  Bytes out;
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t n = std::min<size_t>(255, data.size() - at);
    out.push_back(uint8_t(n));
    out.insert(out.end(), data.begin() + long(at), data.begin() + long(at + n));
  }
  if (terminator) out.push_back(0);
  return out;
}

inline void put_le16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

// "GIF89a", the logical screen with a global colour table of 4 entries.
inline Bytes gif_header(uint32_t sw, uint32_t sh, const std::vector<uint32_t>& rgb4) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  put_le16(b, sw);
  put_le16(b, sh);
  b.insert(b.end(), {0x81 /* global table, 2^(1+1) entries */, 0 /* background */, 0 /* aspect */});
  for (uint32_t c : rgb4) b.insert(b.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
  return b;
}

// Graphic control extension: disposal 0, transparency flag and index.
inline Bytes gif_control(std::optional<uint8_t> transparent) {
  return {0x21, 0xF9, 4, uint8_t(transparent ? 1 : 0), 0, 0, transparent.value_or(0), 0};
}

inline Bytes gif_descriptor(uint32_t left, uint32_t top, uint32_t w, uint32_t h, bool interlaced = false) {
  Bytes b = {0x2C};
  put_le16(b, left);
  put_le16(b, top);
  put_le16(b, w);
  put_le16(b, h);
  b.push_back(interlaced ? 0x40 : 0x00);  // no local table
  return b;
}

// One image: descriptor, minimum code size 2, the coded indices.
inline Bytes gif_frame(uint32_t left, uint32_t top, uint32_t w, uint32_t h, const Bytes& indices,
                       bool interlaced = false) {
  Bytes b = gif_descriptor(left, top, w, h, interlaced);
  b.push_back(2);
  Bytes data = gif_blocks(gif_lzw(indices, 2));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

inline Bytes gif_trailer() { return {0x3B}; }

// ---- JPEG ----------------------------------------------------------------------------------------

inline Bytes jpeg_file(const Bytes& pixels, int w, int h, int pixel_format, int subsampling, int quality = 95) {
  tjhandle tj = tjInitCompress();
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  int rc = tjCompress2(tj, pixels.data(), w, 0, h, pixel_format, &buf, &size, subsampling, quality, 0);
  EXPECT_EQ(rc, 0) << tjGetErrorStr2(tj);
  Bytes out(buf, buf + size);
  tjFree(buf);
  tjDestroy(tj);
  return out;
}

}  // namespace kv::test
