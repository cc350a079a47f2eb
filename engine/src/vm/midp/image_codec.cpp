/*
 * Turns PNG, GIF and JPEG bytes into 0xAARRGGBB words, and such words back into a PNG.
 * decode_image picks the decoder from the leading bytes, and each decoder holds the declared size
 * against one pixel limit before it makes room for the result. The libpng callbacks report failure
 * by a jump to the helper that called setjmp, which returns false, while a reader or writer object
 * in the caller owns the library state. Failures reach the caller as an empty optional, and
 * running out of memory in a vector is turned into the same answer by decode_image and encode_png.
 */
#include "vm/midp/image_codec.h"

#include <gif_lib.h>
#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace kv {
namespace {

// PNG and JPEG rows are decoded straight into the result as B, G, R, A bytes, which read back
// as 0xAARRGGBB words only on a little-endian host.
static_assert(std::endian::native == std::endian::little, "pixel byte order assumes little-endian");

// A zero side is refused. The product cannot wrap, because the callers pass sides below 2^32.
bool size_fits(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width * height <= kMaxImagePixels;
}

// ---- PNG -------------------------------------------------------------------------------------
// libpng reports errors by longjmp. Every function that calls setjmp below holds only trivially
// destructible locals and reaches the libpng state through a reader or writer object owned by
// its caller, whose destructor releases the libpng structures whichever way the call ended.

struct ByteSource {
  const uint8_t* data = nullptr;
  size_t size = 0;
  // Stays at or below size, so size - pos in the two read callbacks cannot wrap.
  size_t pos = 0;
};

// Working memory of one libpng structure, counted so that a hostile file cannot make it
// allocate beyond the limit (huge rows, ancillary chunks, decompression bombs).
struct MemoryBudget {
  uint64_t used = 0;
};

// Room in front of each block for its size. Using the strictest alignment as the length keeps the
// pointer handed to libpng as well aligned as the one malloc gave.
constexpr size_t kAllocHeader = alignof(std::max_align_t);

png_voidp counted_malloc(png_structp png, png_alloc_size_t size) {
  auto* budget = static_cast<MemoryBudget*>(png_get_mem_ptr(png));
  // used never passes the limit, so the subtraction cannot wrap, whereas used + size could. With
  // 10 bytes left, a request for 10 succeeds and one for 11 is refused. Passing this test also
  // keeps size + kAllocHeader from overflowing.
  if (size > kDecoderMemoryLimit - budget->used) return nullptr;  // libpng turns this into its error
  void* block = std::malloc(size + kAllocHeader);
  if (!block) return nullptr;
  std::memcpy(block, &size, sizeof size);
  budget->used += size;
  return static_cast<uint8_t*>(block) + kAllocHeader;
}

// Steps back to the header to learn the block's size and returns it to the budget, which therefore
// limits the memory held at one time, not the sum of all requests.
void counted_free(png_structp png, png_voidp ptr) {
  if (!ptr) return;
  void* block = static_cast<uint8_t*>(ptr) - kAllocHeader;
  png_alloc_size_t size;
  std::memcpy(&size, block, sizeof size);
  static_cast<MemoryBudget*>(png_get_mem_ptr(png))->used -= size;
  std::free(block);
}

// libpng requires that its error handler does not return. The message is dropped, and the jump
// lands at the setjmp of the helper now running.
[[noreturn]] void png_fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_ignore_warning(png_structp, png_const_charp) {}

void png_read_bytes(png_structp png, png_bytep out, size_t n) {
  auto* src = static_cast<ByteSource*>(png_get_io_ptr(png));
  // png_error does not return, so a short source never reaches the copy below.
  if (n > src->size - src->pos) png_error(png, "truncated");
  std::memcpy(out, src->data + src->pos, n);
  src->pos += n;
}

// libpng keeps pointers to source_ and budget_ inside this object, so its address must not change;
// deleting the copy operations rules out moves too.
class PngReader {
 public:
  explicit PngReader(std::span<const uint8_t> bytes) : source_{bytes.data(), bytes.size(), 0} {
    png_ = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_ignore_warning, &budget_,
                                    counted_malloc, counted_free);
    if (png_) info_ = png_create_info_struct(png_);
    if (info_) png_set_read_fn(png_, &source_, png_read_bytes);
  }
  // Runs before the members are destroyed, so counted_free still finds budget_ while libpng gives
  // back its blocks.
  ~PngReader() {
    if (png_) png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
  }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  // info_ is created only when png_ exists, so this one test covers both.
  bool ready() const { return info_ != nullptr; }
  png_structp png() { return png_; }
  png_infop info() { return info_; }
  // Set by png_read_header and used by png_read_pixels: 1 for a plain file, 7 for an interlaced
  // one.
  int passes = 1;

 private:
  ByteSource source_;
  MemoryBudget budget_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// Reads the chunks up to the image data, checks the size and sets the output to 8-bit B, G, R,
// A bytes whatever the file's colour type, bit depth and transparency chunk.
bool png_read_header(PngReader& r, uint32_t* width, uint32_t* height) {
  png_structp png = r.png();
  png_infop info = r.info();
  if (setjmp(png_jmpbuf(png))) return false;
  // The pixel limit below replaces libpng's default side limit of a million pixels.
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
  png_set_chunk_malloc_max(png, kDecoderMemoryLimit);
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, colour = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &colour, nullptr, nullptr, nullptr);
  if (!size_fits(w, h)) return false;
  // The transformations have to be requested after png_read_info and before png_read_update_info,
  // which works out the resulting row layout.
  png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to an alpha channel
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  // Adds opaque alpha only where the file has none; an alpha channel or one made from tRNS is
  // kept.
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  r.passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // png_read_pixels lets libpng write whole rows into the result, so a row longer than four bytes
  // per pixel would run past its place.
  if (png_get_bit_depth(png, info) != 8 || png_get_channels(png, info) != 4 ||
      png_get_rowbytes(png, info) != size_t(w) * 4) {
    return false;
  }
  *width = w;
  *height = h;
  return true;
}

// Interlaced files need every pass over the same rows, which is why the rows are the result.
bool png_read_pixels(PngReader& r, uint32_t* pixels, uint32_t width, uint32_t height) {
  png_structp png = r.png();
  // The jump target set in png_read_header died when that function returned, so this one needs its
  // own before it calls libpng.
  if (setjmp(png_jmpbuf(png))) return false;
  for (int pass = 0; pass < r.passes; ++pass) {
    for (uint32_t y = 0; y < height; ++y) {
      png_read_row(png, reinterpret_cast<png_bytep>(pixels + size_t(y) * width), nullptr);
    }
  }
  return true;
}

std::optional<DecodedImage> decode_png(std::span<const uint8_t> bytes) {
  PngReader reader(bytes);
  if (!reader.ready()) return std::nullopt;
  DecodedImage image;
  if (!png_read_header(reader, &image.width, &image.height)) return std::nullopt;
  // Sized between the two helpers, outside their setjmp regions, so a bad_alloc unwinds normally
  // and destroys the reader.
  image.pixels.resize(size_t(image.width) * image.height);
  if (!png_read_pixels(reader, image.pixels.data(), image.width, image.height)) return std::nullopt;
  return image;
}

// ---- GIF -------------------------------------------------------------------------------------

int gif_read_bytes(GifFileType* gif, GifByteType* out, int n) {
  auto* src = static_cast<ByteSource*>(gif->UserData);
  // Unlike the PNG callback, this one returns what is left: asked for 10 bytes with 3 remaining,
  // it copies 3 and returns 3, and giflib judges the short count.
  size_t take = std::min(size_t(std::max(n, 0)), src->size - src->pos);
  std::memcpy(out, src->data + src->pos, take);
  src->pos += take;
  return int(take);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

constexpr int kGraphicControl = 0xF9;

// Decodes only the first image of the file, placed on a canvas that covers the logical screen.
std::optional<DecodedImage> decode_gif(std::span<const uint8_t> bytes) {
  ByteSource source{bytes.data(), bytes.size(), 0};
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, gif_read_bytes, &error));
  if (!gif) return std::nullopt;

  // Records up to the first image descriptor; the last graphic control block before it names
  // the transparent index.
  int transparent = -1;
  for (bool found = false; !found;) {
    GifRecordType type;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return std::nullopt;
    switch (type) {
      case IMAGE_DESC_RECORD_TYPE:
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return std::nullopt;
        found = true;
        break;
      case EXTENSION_RECORD_TYPE: {
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return std::nullopt;
        // block[0] is the length of the data that follows, so the flags are in block[1] and the
        // index in block[4]. A later control block with the flag clear resets the index to -1.
        if (code == kGraphicControl && block && block[0] >= 4) transparent = (block[1] & 1) ? block[4] : -1;
        // The remaining sub-blocks must be consumed before the next record type can be read; block
        // turns null after the last.
        while (block) {
          if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return std::nullopt;
        }
        break;
      }
      case TERMINATE_RECORD_TYPE:
        return std::nullopt;
      default:
        return std::nullopt;
    }
  }

  const GifImageDesc& frame = gif->Image;
  if (frame.Left < 0 || frame.Top < 0 || frame.Width < 0 || frame.Height < 0) return std::nullopt;
  const uint64_t fw = uint64_t(frame.Width), fh = uint64_t(frame.Height);
  // The canvas grows to hold a frame that sticks out of the screen: a screen 10 wide with a frame
  // at 8 that is 5 wide gives 13. This keeps the row writes below inside the pixels.
  const uint64_t cw = std::max<uint64_t>(uint64_t(std::max(gif->SWidth, 0)), uint64_t(frame.Left) + fw);
  const uint64_t ch = std::max<uint64_t>(uint64_t(std::max(gif->SHeight, 0)), uint64_t(frame.Top) + fh);
  if (!size_fits(cw, ch) || fw * fh * 4 > kDecoderMemoryLimit) return std::nullopt;

  DecodedImage image;
  image.width = uint32_t(cw);
  image.height = uint32_t(ch);
  // Zero is transparent black, which remains wherever the frame does not reach.
  image.pixels.assign(size_t(cw * ch), 0);
  if (fw == 0 || fh == 0) return image;

  // The frame's own palette wins over the global one. Both may be absent, and then no pixel is
  // written.
  const ColorMapObject* palette = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  std::vector<GifPixelType> line(fw);
  // Interlaced rows arrive in four passes: every 8th row from 0, every 8th from 4, every 4th
  // from 2, every 2nd from 1.
  constexpr uint64_t kStart[4] = {0, 4, 2, 1};
  constexpr uint64_t kStep[4] = {8, 8, 4, 2};
  const int passes = frame.Interlace ? 4 : 1;
  // For 10 interlaced rows the passes fill 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9.
  // In a short frame, a pass whose start is past the end reads no line.
  for (int pass = 0; pass < passes; ++pass) {
    const uint64_t start = frame.Interlace ? kStart[pass] : 0;
    const uint64_t step = frame.Interlace ? kStep[pass] : 1;
    for (uint64_t row = start; row < fh; row += step) {
      if (DGifGetLine(gif.get(), line.data(), int(fw)) == GIF_ERROR) return std::nullopt;
      uint32_t* out = image.pixels.data() + (uint64_t(frame.Top) + row) * cw + uint64_t(frame.Left);
      for (uint64_t x = 0; x < fw; ++x) {
        const int index = line[x];
        if (!palette || index >= palette->ColorCount) continue;  // no colour: stays transparent black
        const GifColorType& c = palette->Colors[index];
        // A transparent pixel keeps its palette colour under zero alpha. Without a transparent
        // index the value is -1, which no index equals.
        const uint32_t alpha = index == transparent ? 0 : 0xFF;
        out[x] = alpha << 24 | uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
      }
    }
  }
  return image;
}

// ---- JPEG ------------------------------------------------------------------------------------

struct TurboCloser {
  void operator()(void* handle) const { tjDestroy(handle); }
};

std::optional<DecodedImage> decode_jpeg(std::span<const uint8_t> bytes) {
  std::unique_ptr<void, TurboCloser> tj(tjInitDecompress());
  if (!tj) return std::nullopt;
  auto* data = const_cast<unsigned char*>(bytes.data());
  const auto size = static_cast<unsigned long>(bytes.size());
  int w = 0, h = 0, subsampling = 0, colour_space = 0;
  if (tjDecompressHeader3(tj.get(), data, size, &w, &h, &subsampling, &colour_space) != 0) return std::nullopt;
  if (w <= 0 || h <= 0 || !size_fits(uint64_t(w), uint64_t(h))) return std::nullopt;

  // Damaged scan data is only a warning to the decoder, which fills the missing part; that
  // picture is kept, as phones showed it. Errors in the markers give none.
  constexpr int kFlags = TJFLAG_LIMITSCANS;
  // The error code belongs to the handle's latest failure, so it must be read before another call
  // on that handle.
  auto decoded = [&](int status) { return status == 0 || tjGetErrorCode(tj.get()) == TJERR_WARNING; };

  DecodedImage image;
  image.width = uint32_t(w);
  image.height = uint32_t(h);
  const size_t count = size_t(w) * size_t(h);
  // These files are decoded to their four ink channels first and converted by hand below.
  if (colour_space == TJCS_CMYK || colour_space == TJCS_YCCK) {
    std::vector<uint8_t> cmyk(count * 4);
    if (!decoded(tjDecompress2(tj.get(), data, size, cmyk.data(), w, 0, h, TJPF_CMYK, kFlags))) return std::nullopt;
    image.pixels.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = &cmyk[i * 4];
      const uint32_t k = p[3];
      // The channels are taken as inverted, with 255 meaning no ink, so each is scaled by k: 200
      // with k 128 gives 25600 / 255 = 100, and k 0 gives black.
      image.pixels[i] = 0xFF000000u | (p[0] * k / 255) << 16 | (p[1] * k / 255) << 8 | (p[2] * k / 255);
    }
    return image;
  }
  image.pixels.resize(count);
  // A pitch of 0 means tightly packed rows, matching the result; the decoder fills the alpha byte
  // with 0xFF.
  if (!decoded(tjDecompress2(tj.get(), data, size, reinterpret_cast<unsigned char*>(image.pixels.data()), w, 0, h,
                             TJPF_BGRA, kFlags))) {
    return std::nullopt;
  }
  return image;
}

// ---- PNG encoding ----------------------------------------------------------------------------

struct ByteSink {
  std::vector<uint8_t>* out = nullptr;
};

void png_write_bytes(png_structp png, png_bytep data, size_t n) {
  auto* sink = static_cast<ByteSink*>(png_get_io_ptr(png));
  // The failure is carried out of the handler in a flag, because png_error leaves by longjmp,
  // which must not jump out of a catch block. The exception itself must not travel through
  // libpng's C frames.
  bool ok = true;
  try {
    sink->out->insert(sink->out->end(), data, data + n);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (!ok) png_error(png, "out of memory");
}

// Given explicitly because libpng otherwise falls back to a flush that expects a stdio file.
void png_flush_nothing(png_structp) {}

// Like PngReader, it gives libpng a pointer to its own member, so it cannot be copied or moved.
// The output vector belongs to the caller and must outlive it.
class PngWriter {
 public:
  explicit PngWriter(std::vector<uint8_t>* out) : sink_{out} {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_ignore_warning);
    if (png_) info_ = png_create_info_struct(png_);
    if (info_) png_set_write_fn(png_, &sink_, png_write_bytes, png_flush_nothing);
  }
  ~PngWriter() {
    if (png_) png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
  }
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  bool ready() const { return info_ != nullptr; }
  png_structp png() { return png_; }
  png_infop info() { return info_; }

 private:
  ByteSink sink_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// row is a buffer of width * 4 bytes lent by the caller, so no vector lives in the frame that a
// jump returns to.
bool png_write_all(PngWriter& w, const uint32_t* argb, uint32_t width, uint32_t height, uint8_t* row) {
  png_structp png = w.png();
  png_infop info = w.info();
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t* src = argb + size_t(y) * width;
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t p = src[x];
      // Spelled out byte by byte in R, G, B, A order: 0x80FF4020 becomes FF 40 20 80.
      row[x * 4 + 0] = uint8_t(p >> 16);
      row[x * 4 + 1] = uint8_t(p >> 8);
      row[x * 4 + 2] = uint8_t(p);
      row[x * 4 + 3] = uint8_t(p >> 24);
    }
    png_write_row(png, row);
  }
  // Writes the closing chunk, without which the file is incomplete.
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

std::optional<DecodedImage> decode_image(std::span<const uint8_t> bytes) {
  if (bytes.size() < 2) return std::nullopt;
  try {
    std::optional<DecodedImage> image;
    if (bytes[0] == 0xFF && bytes[1] == 0xD8) {
      image = decode_jpeg(bytes);
    } else if (bytes.size() >= 4 && std::memcmp(bytes.data(), "GIF8", 4) == 0) {
      image = decode_gif(bytes);
    } else {
      // Anything unrecognised goes to libpng, whose signature check rejects what is not a PNG.
      image = decode_png(bytes);
    }
    // Callers may rely on exactly width * height pixels; n_Image_decode reports the sides and
    // sizes its array from the vector.
    if (image && image->pixels.size() != uint64_t(image->width) * image->height) return std::nullopt;
    return image;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::optional<std::vector<uint8_t>> encode_png(std::span<const uint32_t> argb, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || argb.size() != uint64_t(width) * height) return std::nullopt;
  try {
    std::vector<uint8_t> out;
    std::vector<uint8_t> row(size_t(width) * 4);
    PngWriter writer(&out);
    // A failed write leaves a partial file in out, which is dropped here.
    if (!writer.ready() || !png_write_all(writer, argb.data(), width, height, row.data())) return std::nullopt;
    return out;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace kv
