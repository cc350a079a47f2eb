// Builders of RFB bytes for the remote-screen tests: big-endian fields, the server's handshake
// messages, framebuffer updates rectangle by rectangle, and ZRLE data through a zlib stream that
// runs on across rectangles as a server's does.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace rfbtest {

using Bytes = std::vector<std::uint8_t>;

inline void put8(Bytes& b, unsigned v) { b.push_back(std::uint8_t(v)); }
inline void put16(Bytes& b, unsigned v) {
  put8(b, v >> 8);
  put8(b, v);
}
inline void put32(Bytes& b, std::uint32_t v) {
  put16(b, v >> 16);
  put16(b, v & 0xFFFF);
}
inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) append(out, p);
  return out;
}
inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A server's deflate stream: each call gives the bytes of one rectangle, flushed.
class Deflater {
 public:
  Deflater() {
    if (deflateInit(&m_z, Z_DEFAULT_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit");
  }
  ~Deflater() { deflateEnd(&m_z); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  Bytes operator()(const Bytes& raw) {
    Bytes out(deflateBound(&m_z, uLong(raw.size())) + 64);
    m_z.next_in = const_cast<Bytef*>(raw.data());
    m_z.avail_in = uInt(raw.size());
    m_z.next_out = out.data();
    m_z.avail_out = uInt(out.size());
    if (deflate(&m_z, Z_SYNC_FLUSH) != Z_OK) throw std::runtime_error("deflate");
    out.resize(out.size() - m_z.avail_out);
    return out;
  }

 private:
  z_stream m_z{};
};

// One rectangle's 12-byte header.
inline Bytes rect(unsigned x, unsigned y, unsigned w, unsigned h, std::int32_t encoding) {
  Bytes b;
  put16(b, x);
  put16(b, y);
  put16(b, w);
  put16(b, h);
  put32(b, std::uint32_t(encoding));
  return b;
}

// Raw pixels R, G, B, unused of one colour.
inline Bytes rawFill(unsigned w, unsigned h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Bytes out;
  for (unsigned i = 0; i < w * h; ++i) out.insert(out.end(), {r, g, b, 0});
  return out;
}

inline Bytes cpixel(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b}; }

// A ZRLE rectangle: header, length, the zlib bytes of its tiles.
inline Bytes zrleRect(unsigned x, unsigned y, unsigned w, unsigned h, Deflater& deflater, const Bytes& tiles) {
  Bytes data = deflater(tiles);
  Bytes out = rect(x, y, w, h, 16);
  put32(out, std::uint32_t(data.size()));
  append(out, data);
  return out;
}

// The decoder's input: padding, count, rectangles.
inline Bytes update(unsigned count, const Bytes& rects) {
  Bytes b{0};
  put16(b, count);
  append(b, rects);
  return b;
}
// The same as the server sends it: with the type byte 0.
inline Bytes updateMessage(unsigned count, const Bytes& rects) { return cat({{0}, update(count, rects)}); }

// The server's half of the handshake up to ServerInit, for a None-only server.
inline Bytes serverInit(unsigned w, unsigned h, const std::string& name = "tab") {
  Bytes b;
  put16(b, w);
  put16(b, h);
  // Pixel format (ignored by the client): 32 bpp, depth 24, true colour.
  b.insert(b.end(), {32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0});
  put32(b, std::uint32_t(name.size()));
  append(b, text(name));
  return b;
}
inline Bytes securityNone() { return {1, 1}; }
inline Bytes securityOk() { return {0, 0, 0, 0}; }

inline Bytes fence(std::uint32_t flags, const Bytes& payload) {
  Bytes b{248, 0, 0, 0};
  put32(b, flags);
  put8(b, unsigned(payload.size()));
  append(b, payload);
  return b;
}

// The client's messages.
inline Bytes request(bool incremental, unsigned w, unsigned h) {
  Bytes b{3, std::uint8_t(incremental ? 1 : 0), 0, 0, 0, 0};
  put16(b, w);
  put16(b, h);
  return b;
}
inline Bytes enableContinuous(bool on, unsigned w, unsigned h) {
  Bytes b{150, std::uint8_t(on ? 1 : 0), 0, 0, 0, 0};
  put16(b, w);
  put16(b, h);
  return b;
}
inline Bytes keyEvent(bool down, std::uint32_t keysym) {
  Bytes b{4, std::uint8_t(down ? 1 : 0), 0, 0};
  put32(b, keysym);
  return b;
}
inline Bytes pointerEvent(unsigned mask, unsigned x, unsigned y) {
  Bytes b{5, std::uint8_t(mask)};
  put16(b, x);
  put16(b, y);
  return b;
}

}  // namespace rfbtest
