// `kavelo-vision-driver ocr|scan ...`: the vision commands without the rest of the application.
#include "cli/OcrCommand.h"
#include "cli/ScanCommand.h"
#include "platform/vision/TesseractTextEngine.h"
#include "vision/VisionQRCodeDecodingService.h"
#include "vision/VisionTextRecognitionService.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The program name is dropped and the first remaining argument is taken as the command, so the
    // chosen command sees only its own arguments; with no arguments the command is empty and falls
    // through to the usage message.
    QStringList arguments = app.arguments().mid(1);
    const QString command = arguments.isEmpty() ? QString() : arguments.takeFirst();
    if (command == QLatin1String("ocr")) {
        // The recognizer uses a default configuration and shares the process-wide Tesseract
        // engine.
        kavelo::VisionTextRecognitionService recognizer({}, kavelo::TesseractTextEngine::processWide());
        return kavelo::runOcrCommand(arguments, recognizer);
    }
    if (command == QLatin1String("scan")) {
        kavelo::VisionQRCodeDecodingService decoder;
        return kavelo::runScanCommand(arguments, decoder);
    }
    // An unknown or missing command prints the usage and exits with status 2.
    fprintf(stderr, "usage: kavelo-vision-driver ocr|scan IMAGE ...\n");
    return 2;
}
