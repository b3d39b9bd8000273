#include "cli/CommandSupport.h"

#include "core/Error.h"
#include "vision/TextRecognizer.h"

#include <QImageReader>
#include <QJsonDocument>

namespace kavelo {

QImage readCommandImage(const QString &path, QString *problem)
{
    QImageReader reader(path);
    // Screenshots carry no orientation worth honouring; pixels are read as stored.
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull())
        *problem = reader.errorString();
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
