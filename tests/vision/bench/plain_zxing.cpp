// The anchor of scripts/bench-codes: one ReadBarcodes call of Debian's zxing-cpp with its default
// hints on the whole image, as an application that simply calls the library would. Prints the
// payloads joined by blank lines (like `kavelo scan`) and, on standard error, the decode time.
// zxing 1.4 may abort() on some images; the benchmark counts that.
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: plain_zxing IMAGE\n");
        return 2;
    }
    QImageReader reader(QString::fromLocal8Bit(argv[1]));
    reader.setAutoTransform(false);
    const QImage image = reader.read().convertToFormat(QImage::Format_RGBX8888);
    if (image.isNull()) {
        std::fprintf(stderr, "plain_zxing: cannot read %s\n", argv[1]);
        return 2;
    }
    QElapsedTimer clock;
    clock.start();
    const ZXing::ImageView view(image.constBits(), image.width(), image.height(), ZXing::ImageFormat::RGBX,
                                int(image.bytesPerLine()));
    const ZXing::Results results = ZXing::ReadBarcodes(view, ZXing::DecodeHints());
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    std::string out;
    for (const ZXing::Result &result : results) {
        if (!result.isValid() || result.text().empty())
            continue;
        if (!out.empty())
            out += "\n\n";
        out += result.text();
    }
    std::fprintf(stderr, "scan-timing decode-ms %.3f\n", ms);
    if (out.empty())
        return 1;
    std::printf("%s\n", out.c_str());
    return 0;
}
