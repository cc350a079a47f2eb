// Every image the application decodes from outside (icons from library.json and jars, avatars,
// built-in screen images) goes through here: the header's width x height is checked before any
// pixel is decoded, so a crafted image cannot make the process allocate without bound.
#pragma once

#include <QByteArray>
#include <QImage>

// 4096 x 4096 pixels: far above any icon, avatar or phone screen image.
inline constexpr qint64 kMaxDecodedPixels = qint64(4096) * 4096;

// The decoded image, or a null image when the bytes are no image, the size cannot be read from
// the header, or width x height is above maxPixels.
QImage decodeImageChecked(const QByteArray& bytes, qint64 maxPixels = kMaxDecodedPixels);
