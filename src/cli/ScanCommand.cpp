/*
 * Implements the scan command. It reads one image, asks the decoder for the payload and prints it.
 * When the scan timings environment variable is set, each exit after the decode starts reports the
 * wall and processor time first, so failed decodes are measured too. An image that is too large
 * gives status 2, like an unreadable one; other decoding failures give 1.
 */
#include "cli/ScanCommand.h"

#include "cli/CommandSupport.h"
#include "vision/QRCodeDecoder.h"
#include "vision/QRCodeDecodingError.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QImageReader>

#include <cstdio>

#include <sys/resource.h>

namespace kavelo {

namespace {

// Processor time of this process and of its finished children, in milliseconds.
double processorMilliseconds()
{
    double total = 0;
    // Sums this process and its reaped children, so work done by the decoder's child processes is
    // counted. A failed getrusage call adds nothing. Seconds become milliseconds by ×1e3 and
    // microseconds by ÷1e3, so 1 s and 500000 µs give 1500 ms.
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        if (::getrusage(who, &usage) == 0) {
            total += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
                + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        }
    }
    return total;
}

} // namespace

int runScanCommand(const QStringList &arguments, QRCodeDecoder &decoder, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("IMAGE"), QStringLiteral("The image to scan."));
    const QString usage = QStringLiteral("usage: kavelo scan IMAGE");
    const QString help = usage
        + QStringLiteral("\n\nPrints the payloads of the codes in the image (QR, Aztec, Data Matrix, PDF417 and "
                         "linear barcodes).");
    if (const std::optional<int> status =
            takeCommandArguments(parser, arguments, QStringLiteral("scan"), usage, help, 1, 1, out, err)) {
        return *status;
    }
    const QString path = parser.positionalArguments().constFirst();
    QString problem;
    const QImage image = readCommandImage(path, &problem);
    if (image.isNull()) {
        err << "kavelo scan: cannot read image " << path << ": " << problem << Qt::endl;
        return 2;
    }

    // Benchmarks want the time of every decode, found or not, and the processor time with it
    // (the decoder's passes run in child processes), which a busy machine inflates less.
    QElapsedTimer clock;
    clock.start();
    // The baseline is taken just before decoding, so the reported difference is the decode's
    // processor time alone.
    const double cpuBefore = processorMilliseconds();
    auto reportTime = [&] {
        if (qEnvironmentVariableIsSet("KAVELO_SCAN_TIMINGS")) {
            err << "scan-timing decode-ms " << double(clock.nsecsElapsed()) / 1e6 << " cpu-ms "
                << processorMilliseconds() - cpuBefore << Qt::endl;
        }
    };
    QString payload;
    try {
        payload = decoder.decodePayload(image);
    } catch (const QRCodeDecodingError &error) {
        reportTime();
        err << error.description() << Qt::endl;
        // Only imageTooLarge is treated as bad input; any other decoding case means nothing was
        // found.
        return error.errorCase() == QRCodeDecodingError::Case::imageTooLarge ? 2 : 1;
    } catch (const std::exception &error) {
        reportTime();
        err << describeException(error) << Qt::endl;
        return 1;
    }
    reportTime();
    out << payload << '\n';
    out.flush();
    return 0;
}

// Binds the streams to the process's stdout and stderr.
int runScanCommand(const QStringList &arguments, QRCodeDecoder &decoder)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    return runScanCommand(arguments, decoder, out, err);
}

} // namespace kavelo
