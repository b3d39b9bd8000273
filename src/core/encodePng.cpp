#include "core/encodePng.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtConcurrent/QtConcurrentRun>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <vector>

namespace kavelo {

namespace {

// Formats with more than eight bits a channel: converting them to 32-bit pixels would lose
// precision, so they keep Qt's own (16-bit capable) writer.
bool hasDeepChannels(QImage::Format format)
{
    switch (format) {
    case QImage::Format_BGR30:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_RGB30:
    case QImage::Format_A2RGB30_Premultiplied:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBX16FPx4:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBX32FPx4:
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
        return true;
    default:
        return false;
    }
}

QByteArray encodeWithQt(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    return writer.write(image) ? bytes : QByteArray();
}

// The bytes one pixel takes in the file: RGB, or RGBA when the image has alpha.
void appendPixels(std::vector<unsigned char> &out, const QImage &image, int y, bool alpha)
{
    const auto *pixels = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
        out.push_back(static_cast<unsigned char>(qRed(pixels[x])));
        out.push_back(static_cast<unsigned char>(qGreen(pixels[x])));
        out.push_back(static_cast<unsigned char>(qBlue(pixels[x])));
        if (alpha)
            out.push_back(static_cast<unsigned char>(qAlpha(pixels[x])));
    }
}

uLong compressedSize(const std::vector<unsigned char> &bytes)
{
    uLongf size = compressBound(uLong(bytes.size()));
    std::vector<Bytef> out(size);
    if (compress2(out.data(), &size, bytes.data(), uLong(bytes.size()), Z_BEST_SPEED) != Z_OK)
        return 0;
    return size;
}

// Interface pixels (flat areas, text) compress best unfiltered, while photographs and gradients
// need the "up" filter; adaptive per-row filtering costs three times as much and chooses worse for
// text. Compressing a few bands both ways tells which kind of image this is.
int filterFor(const QImage &image, bool alpha)
{
    constexpr int bands = 8;
    constexpr int bandRows = 8;
    std::vector<unsigned char> plain;
    std::vector<unsigned char> up;
    std::vector<unsigned char> previous;
    std::vector<unsigned char> row;
    for (int band = 0; band < bands; ++band) {
        const int first = int(qint64(image.height()) * band / bands);
        const int end = std::min(image.height(), first + bandRows);
        previous.clear();
        for (int y = first; y < end; ++y) {
            row.clear();
            appendPixels(row, image, y, alpha);
            plain.insert(plain.end(), row.begin(), row.end());
            for (size_t i = 0; i < row.size(); ++i)
                up.push_back(static_cast<unsigned char>(row[i] - (previous.empty() ? 0 : previous[i])));
            previous.swap(row);
        }
    }
    return compressedSize(up) < compressedSize(plain) ? PNG_FILTER_UP : PNG_FILTER_NONE;
}

void appendToByteArray(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<QByteArray *>(png_get_io_ptr(png))->append(reinterpret_cast<const char *>(data), qsizetype(length));
}

void flushNothing(png_structp) {}

// libpng reports errors by longjmp: nothing with a destructor may live between setjmp and the
// calls that can fail, which is why this function only touches plain pointers.
bool writePng(QByteArray *out, const QImage *image, bool alpha, int filter)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, appendToByteArray, flushNothing);
    png_set_IHDR(png, info, png_uint_32(image->width()), png_uint_32(image->height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filter);
    // Fewer, larger IDAT chunks.
    png_set_compression_buffer_size(png, 128 * 1024);
    png_write_info(png, info);
    // QImage keeps 0xAARRGGBB words in native byte order.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    png_set_bgr(png);
    if (!alpha)
        png_set_filler(png, 0, PNG_FILLER_AFTER);
#else
    if (alpha)
        png_set_swap_alpha(png);
    else
        png_set_filler(png, 0, PNG_FILLER_BEFORE);
#endif
    for (int y = 0; y < image->height(); ++y)
        png_write_row(png, const_cast<png_bytep>(image->constScanLine(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

QByteArray encodePng(const QImage &image)
{
    if (image.isNull())
        return {};
    if (hasDeepChannels(image.format()))
        return encodeWithQt(image);

    const bool alpha = image.hasAlphaChannel();
    const QImage::Format wanted = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    const QImage pixels = image.format() == wanted ? image : image.convertToFormat(wanted);
    if (pixels.isNull())
        return {};

    QByteArray bytes;
    // Screens of text come out at roughly a tenth of their raw size.
    bytes.reserve(qsizetype(std::min<qint64>(pixels.sizeInBytes() / 8, 64 << 20)));
    if (!writePng(&bytes, &pixels, alpha, filterFor(pixels, alpha)))
        return {};
    return bytes;
}

QFuture<QByteArray> encodePngInBackground(QImage image)
{
    return QtConcurrent::run([image = std::move(image)] { return encodePng(image); });
}

} // namespace kavelo
