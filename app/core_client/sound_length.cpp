/*
 * Estimates playing time from header fields alone. The WAV reader walks the chunks to the data
 * size, and the MP3 reader finds the first frame header and assumes its bit rate holds to the end.
 */
#include "core_client/sound_length.h"

namespace {

constexpr qint64 kUnknownMs = 1000;
constexpr qint64 kShortestMs = 50;

quint32 le32(const QByteArray& b, qsizetype at) {
  const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
  return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

}  // namespace

qint64 wavLengthMs(const QByteArray& wav) {
  if (wav.size() < 32) return kUnknownMs;
  // Read at a fixed offset, so the format chunk has to come first.
  const quint32 byteRate = le32(wav, 28);
  qint64 pos = 12;
  while (wav.size() - pos >= 8) {
    const QByteArray id = wav.mid(pos, 4);
    const quint32 size = le32(wav, pos + 4);
    if (id == "data") {
      if (byteRate == 0) return kUnknownMs;
      // For example, 88200 bytes at 44100 per second give 2000 ms.
      return qMax(kShortestMs, qint64(size) * 1000 / byteRate);
    }
    // Chunks are padded to even length: size 5 advances 14 bytes.
    pos += 8 + qint64(size) + (size & 1);
  }
  return kUnknownMs;
}

qint64 mp3LengthMs(const QByteArray& mp3) {
  static constexpr int kMpeg1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  static constexpr int kMpeg2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
  const auto* d = reinterpret_cast<const uchar*>(mp3.constData());
  const qint64 n = mp3.size();
  qint64 pos = 0;
  if (n >= 10 && d[0] == 0x49 && d[1] == 0x44 && d[2] == 0x33) {
    // The ID3 size has 7 bits per byte: 0, 0, 2, 1 means 257, so pos becomes 267.
    pos = 10 + (qint64(d[6] & 0x7F) << 21 | qint64(d[7] & 0x7F) << 14 | qint64(d[8] & 0x7F) << 7 | qint64(d[9] & 0x7F));
  }
  for (; n - pos >= 4; ++pos) {
    const uchar b = d[pos + 1];
    const uchar c = d[pos + 2];
    const int version = (b >> 3) & 3;
    if (d[pos] != 0xFF || b < 0xE0 || version == 1 || ((b >> 1) & 3) != 1 || c < 16 || c > 239) continue;
    const int kbps = (version == 3 ? kMpeg1 : kMpeg2)[c >> 4];
    if (kbps == 0) return kUnknownMs;
    // Kilobits per second equal bits per millisecond: 16000 bytes at 128 give 1000 ms.
    return qMax(kShortestMs, (n - pos) * 8 / kbps);
  }
  return kUnknownMs;
}
