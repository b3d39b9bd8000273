#include "cli/CommandSupport.h"

#include "core/Error.h"
#include "vision/TextRecognizer.h"

#include <QBuffer>
#include <QCommandLineOption>
#include <QFile>
#include <QImageReader>
#include <QJsonDocument>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace kavelo {

namespace {

// Screenshots and photos of screens come in these; vector formats (SVG can pull in other files)
// and the odd bitmap formats Qt also knows are not taken.
const QList<QByteArray> acceptedFormats = {"png", "jpeg", "jpg", "webp", "bmp", "tiff", "tif", "gif"};
constexpr qint64 maximumFileBytes = 256 * 1024 * 1024;
// Well above an 8K screen (7680×4320), well below what a small file can claim to unpack into.
constexpr int maximumSide = 16384;
constexpr qint64 maximumPixels = 64 * 1024 * 1024;

// The whole file, if it is a regular file of a sane size. Opened without blocking, so a named pipe
// or a device is refused instead of waited on, and checked after opening, so what is read is what
// was checked.
std::optional<QByteArray> readRegularFile(const QString &path, QString *problem)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *problem = QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *problem = QStringLiteral("not a regular file");
        return std::nullopt;
    }
    if (info.st_size > maximumFileBytes) {
        *problem = QStringLiteral("the file is larger than 256 MB");
        return std::nullopt;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        *problem = file.errorString();
        return std::nullopt;
    }
    QByteArray bytes = file.read(maximumFileBytes + 1);
    if (bytes.size() > maximumFileBytes) {
        *problem = QStringLiteral("the file is larger than 256 MB");
        return std::nullopt;
    }
    return bytes;
}

// Whether the file ends as a complete image of its format does. Decoders fill a cut-off PNG or
// JPEG with grey and call it a success; the text read from it would be made up.
bool endsCompletely(const QByteArray &format, const QByteArray &bytes)
{
    const QByteArray tail = bytes.right(4096);
    if (format == "png")
        return tail.contains("IEND");
    if (format == "jpeg" || format == "jpg")
        return tail.contains("\xff\xd9");
    return true;
}

// The size a PNG's header declares, or an invalid size where there is no header to read.
QSize pngHeaderSize(const QByteArray &bytes)
{
    // Signature (8 bytes), then the IHDR chunk: length (4), type (4), width (4), height (4).
    if (bytes.size() < 24 || bytes.mid(12, 4) != "IHDR")
        return {};
    const auto bigEndian = [&bytes](int at) {
        return quint32(quint8(bytes[at])) << 24 | quint32(quint8(bytes[at + 1])) << 16
            | quint32(quint8(bytes[at + 2])) << 8 | quint32(quint8(bytes[at + 3]));
    };
    const quint32 width = bigEndian(16);
    const quint32 height = bigEndian(20);
    // Larger than any side we take anyway; kept as a size the checks below refuse.
    const auto side = [](quint32 value) { return int(std::min<quint32>(value, quint32(INT_MAX))); };
    return QSize(side(width), side(height));
}

} // namespace

std::optional<int> takeCommandArguments(QCommandLineParser &parser, const QStringList &arguments, const QString &name,
                                        const QString &usage, const QString &help, qsizetype fewest, qsizetype most,
                                        QTextStream &out, QTextStream &err)
{
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help."));
    parser.addOption(helpOption);
    if (!parser.parse(QStringList{QStringLiteral("kavelo-") + name} + arguments)) {
        err << "kavelo " << name << ": " << parser.errorText() << '\n' << usage << Qt::endl;
        return commandMisused;
    }
    if (parser.isSet(helpOption)) {
        out << help << Qt::endl;
        return commandSucceeded;
    }
    const qsizetype count = parser.positionalArguments().size();
    if (count < fewest || (most >= 0 && count > most)) {
        err << usage << Qt::endl;
        return commandMisused;
    }
    return std::nullopt;
}

QImage readCommandImage(const QString &path, QString *problem)
{
    const std::optional<QByteArray> bytes = readRegularFile(path, problem);
    if (!bytes)
        return {};
    QBuffer buffer;
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    // The content decides the format, never the file's name.
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // Screenshots carry no orientation worth honouring; pixels are read as stored.
    reader.setAutoTransform(false);
    const QByteArray format = reader.format().toLower();
    if (format.isEmpty() || !acceptedFormats.contains(format)) {
        *problem = QStringLiteral("not a PNG, JPEG, WebP, BMP, TIFF or GIF image");
        return {};
    }
    // A PNG's size is read from its header first: Qt's reader would have libpng complain on
    // standard error and then report no size for an empty image.
    QSize size = format == "png" ? pngHeaderSize(*bytes) : QSize();
    if (!size.isValid())
        size = reader.size();
    if (size.isValid() && size.isEmpty()) {
        *problem = QStringLiteral("the image has no pixels");
        return {};
    }
    if (size.width() > maximumSide || size.height() > maximumSide
        || qint64(size.width()) * size.height() > maximumPixels) {
        *problem = QStringLiteral("the image is too large (%1×%2 pixels)").arg(size.width()).arg(size.height());
        return {};
    }
    if (!endsCompletely(format, *bytes)) {
        *problem = QStringLiteral("the file is cut off");
        return {};
    }
    QImage image = reader.read();
    if (image.isNull()) {
        *problem = reader.errorString();
        return {};
    }
    if (image.width() > maximumSide || image.height() > maximumSide) {
        *problem = QStringLiteral("the image is too large (%1×%2 pixels)").arg(image.width()).arg(image.height());
        return {};
    }
    return image;
}

QCoro::Task<TextRecognitionResult> recognizeForCommand(TextRecognizer &recognizer, QImage image, QTextStream &err)
{
    try {
        co_await recognizer.prepare();
        // A file carries no screen scale: let the recognizer estimate the text size.
        QCoro::Task<TextRecognitionResult> recognizing = recognizer.recognizeText(std::move(image), std::nullopt);
        co_return co_await recognizing;
    } catch (const std::exception &error) {
        err << "Text recognition failed: " << describeException(error) << Qt::endl;
    }
    co_return TextRecognitionResult();
}

void reportCommandFailure(const std::exception &error, QTextStream &err)
{
    err << describeException(error) << Qt::endl;
}

void printText(const QString &text, QTextStream &out)
{
    out << text;
    if (!text.endsWith(QLatin1Char('\n')))
        out << '\n';
    out.flush();
}

void printJson(const QJsonObject &object, QTextStream &out)
{
    out << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
    out.flush();
}

} // namespace kavelo
