#pragma once

#include <QImage>
#include <QPolygon>
#include <QString>

#include <QList>

#include <memory>
#include <mutex>

namespace kavelo {

class CodeDecodingProcess;

// Reads every code of the eleven symbologies the scan action searches for with zxing-cpp, in
// several passes: first the whole image and its dark areas inverted (light-on-dark codes); then,
// with the codes read so far left out, a closer look at each place BarcodeRegionFinder proposes:
// a crop around it (zxing's Aztec and Data Matrix detectors only look near the centre), enlarged
// two or three times when its modules are small, and for linear codes with bearer bars removed.
//
// Debian's zxing-cpp 1.4 is built with assertions, and some images make it call abort(). The
// passes therefore run in the helper program kavelo-decode-codes (CodeDecodingProcess), with a
// memory cap and a deadline: a pass that kills or hangs the helper loses only its own results,
// never the application. The helper is kept for the next read (started ahead by prestart()), and
// started afresh when it died. Synchronous; any thread may call it, reads from several threads at
// once each get a helper of their own.
class ZXingBarcodeReader
{
public:
    struct Options
    {
        // zxing's own downscaled second look finds big linear codes again and then trips its
        // assertion; off unless a test wants to provoke exactly that.
        bool tryDownscale = false;
        int deadlineMilliseconds = 5000;
        QString helperPath; // empty: CodeDecodingProcess::locate()
    };

    struct Barcode
    {
        QString payload;
        QPolygon position; // pixel corners in the image
    };

    struct Outcome
    {
        QList<Barcode> barcodes; // in the order the passes reported them
        int failedPasses = 0;    // passes whose helper died, ran out of memory or time
        bool helperMissing = false; // the helper program could not be started: nothing was read
    };

    ZXingBarcodeReader();
    explicit ZXingBarcodeReader(Options options);
    ~ZXingBarcodeReader();
    ZXingBarcodeReader(const ZXingBarcodeReader &) = delete;
    ZXingBarcodeReader &operator=(const ZXingBarcodeReader &) = delete;

    // Starts the helper now, so that the first read does not wait for it to load.
    void prestart();

    Outcome read(const QImage &image) const;

private:
    std::unique_ptr<CodeDecodingProcess> takeHelper() const;
    void keepHelper(std::unique_ptr<CodeDecodingProcess> helper) const;

    Options m_options;
    mutable std::mutex m_mutex;
    mutable std::unique_ptr<CodeDecodingProcess> m_idle; // the helper no read is using
};

} // namespace kavelo
