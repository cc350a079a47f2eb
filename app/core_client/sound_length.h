// How long a sound plays, read from its file without decoding it: what the sound player
// needs when it runs without an output, so that games still get the end of each sound at the
// right time. Both answer 1000 ms when the data cannot be read and at least 50 ms otherwise.
#pragma once

#include <QByteArray>

// RIFF WAV: the data chunk's size over the byte rate of the format chunk.
qint64 wavLengthMs(const QByteArray& wav);
// MPEG audio layer III: the bytes from the first frame header on over its bit rate.
qint64 mp3LengthMs(const QByteArray& mp3);
