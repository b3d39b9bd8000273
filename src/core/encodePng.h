#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>

namespace kavelo {

// A lossless PNG of `image` at its full pixel size, made for speed rather than the last byte: a
// capture is encoded for the clipboard and for every AI request while the user waits, and a 4K
// screen takes Qt's default encoder a third of a second. Fast zlib and one filter for the whole
// image (none for flat interface pixels, "up" for photographic ones, picked from a sample) keep the
// file no larger than Qt's default on screens of text at a fraction of the time. Empty when the
// image is null or cannot be encoded. Safe on any thread.
QByteArray encodePng(const QImage &image);

// encodePng() on a worker thread of the global pool, so that the main thread never waits for it.
QFuture<QByteArray> encodePngInBackground(QImage image);

} // namespace kavelo
