#include "cli/ScanCommand.h"

#include "vision/QRCodeDecoder.h"
#include "vision/QRCodeDecodingError.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QImageReader>

#include <cstdio>

namespace kavelo {

int runScanCommand(const QStringList &arguments, QRCodeDecoder &decoder, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("IMAGE"), QStringLiteral("The image to scan."));
    const QString usage = QStringLiteral("usage: kavelo scan IMAGE");
    if (!parser.parse(QStringList{QStringLiteral("kavelo-scan")} + arguments)) {
        err << "kavelo scan: " << parser.errorText() << '\n' << usage << Qt::endl;
        return 2;
    }
    if (parser.positionalArguments().size() != 1) {
        err << usage << Qt::endl;
        return 2;
    }
    const QString path = parser.positionalArguments().constFirst();
    QImageReader reader(path);
    reader.setAutoTransform(false);
    const QImage image = reader.read();
    if (image.isNull()) {
        err << "kavelo scan: cannot read image " << path << ": " << reader.errorString() << Qt::endl;
        return 2;
    }

    QElapsedTimer clock;
    clock.start();
    QString payload;
    try {
        payload = decoder.decodePayload(image);
    } catch (const QRCodeDecodingError &error) {
        err << error.description() << Qt::endl;
        return error.errorCase() == QRCodeDecodingError::Case::imageTooLarge ? 2 : 1;
    } catch (const std::exception &error) {
        err << describeException(error) << Qt::endl;
        return 1;
    }
    if (qEnvironmentVariableIsSet("KAVELO_SCAN_TIMINGS"))
        err << "scan-timing decode-ms " << double(clock.nsecsElapsed()) / 1e6 << Qt::endl;
    out << payload << '\n';
    out.flush();
    return 0;
}

int runScanCommand(const QStringList &arguments, QRCodeDecoder &decoder)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    return runScanCommand(arguments, decoder, out, err);
}

} // namespace kavelo
