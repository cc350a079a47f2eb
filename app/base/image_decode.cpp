#include "base/image_decode.h"

#include <QBuffer>
#include <QImageReader>

QImage decodeImageChecked(const QByteArray& bytes, qint64 maxPixels) {
  if (bytes.isEmpty()) return {};
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return {};
  if (qint64(size.width()) * size.height() > maxPixels) return {};
  // A second line of defence for formats whose header lies about the size (in MiB, RGBA).
  reader.setAllocationLimit(int(qMax<qint64>(1, maxPixels * 4 / (1024 * 1024) + 1)));
  QImage image = reader.read();
  if (image.isNull() || qint64(image.width()) * image.height() > maxPixels) return {};
  return image;
}
