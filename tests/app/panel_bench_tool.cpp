// Measurements for scripts/bench-panel that need our code in-process:
//   compose DIR W H OUT          a W×H "desktop" of the PNG screenshots in DIR packed in rows (a
//                                busy screen of text, as a whole-screen capture sees it);
//   desktop PICTURE              shows PICTURE in a frameless window over the whole primary screen
//                                (the desktop the captures are taken of) until terminated;
//   encode IMAGE RUNS            the payload's PNG encoder beside Qt's default PNG writer on the
//                                same image (best of RUNS each), the sizes, and whether ours decodes
//                                to the same pixels;
//   roundtrip URL TOKEN BODY RUNS POST BODY (a file) to URL RUNS times on one kept-alive
//                                connection through the application's HTTP client; prints the
//                                median milliseconds.
#include "api/APIClient.h"
#include "api/APIEndpoint.h"
#include "core/encodePng.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kavelo;

namespace {

double milliseconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

int encode(const QString &path, int runs)
{
    const QImage image = QImage(path).convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return 2;
    double qtBest = 1e18;
    double oursBest = 1e18;
    QByteArray qtBytes;
    QByteArray ours;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "png").write(image);
        qtBest = std::min(qtBest, milliseconds(timer));
        qtBytes = bytes;

        timer.restart();
        ours = encodePng(image);
        oursBest = std::min(oursBest, milliseconds(timer));
    }
    const bool lossless = QImage::fromData(ours, "PNG").convertToFormat(QImage::Format_RGB32) == image;
    std::printf("encode %dx%d qt-default-ms %.2f qt-default-bytes %lld ours-ms %.2f ours-bytes %lld lossless %s\n",
                image.width(), image.height(), qtBest, static_cast<long long>(qtBytes.size()), oursBest,
                static_cast<long long>(ours.size()), lossless ? "yes" : "no");
    return lossless ? 0 : 1;
}

int compose(const QString &directory, int width, int height, const QString &out)
{
    const QDir dir(directory);
    const QStringList files = dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        return 2;
    QImage screen(width, height, QImage::Format_RGB32);
    screen.fill(QColor(0x2b, 0x2d, 0x31));
    QPainter painter(&screen);
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (int i = 0; y < height && i < 10 * files.size(); ++i) {
        const QImage tile(dir.filePath(files[i % files.size()]));
        if (x > 0 && x + tile.width() > width) {
            x = 0;
            y += rowHeight;
            rowHeight = 0;
        }
        painter.drawImage(x, y, tile);
        x += tile.width();
        rowHeight = std::max(rowHeight, tile.height());
    }
    painter.end();
    return screen.save(out) ? 0 : 1;
}

class DesktopWindow final : public QRasterWindow
{
public:
    explicit DesktopWindow(QImage picture)
        : m_picture(std::move(picture))
    {
        setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).drawImage(0, 0, m_picture); }

private:
    QImage m_picture;
};

class FileEndpoint final : public APIEndpoint
{
public:
    FileEndpoint(QString url, QByteArray token, QByteArray body)
        : m_url(std::move(url))
        , m_token(std::move(token))
        , m_body(std::move(body))
    {
    }
    QString baseURL() const override { return m_url; }
    QString path() const override { return {}; }
    QByteArray method() const override { return "POST"; }
    HTTPHeaders headers() const override
    {
        return {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + m_token}};
    }
    std::optional<QByteArray> body() const override { return m_body; }

private:
    QString m_url;
    QByteArray m_token;
    QByteArray m_body;
};

QCoro::Task<int> roundTrips(FileEndpoint endpoint, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs + 1; ++i) {
        QElapsedTimer timer;
        timer.start();
        try {
            QCoro::Task<QByteArray> sending = APIClient::sendRequest(endpoint);
            co_await sending;
        } catch (const std::exception &error) {
            std::fprintf(stderr, "roundtrip: %s\n", error.what());
            co_return 1;
        }
        if (i > 0) // the first one opens the connection
            times.push_back(milliseconds(timer));
    }
    std::sort(times.begin(), times.end());
    std::printf("roundtrip median-ms %.3f p90-ms %.3f max-ms %.3f\n", times[times.size() / 2],
                times[times.size() * 9 / 10], times.back());
    co_return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 6 && arguments[1] == QLatin1String("compose"))
        return compose(arguments[2], arguments[3].toInt(), arguments[4].toInt(), arguments[5]);
    if (arguments.size() == 3 && arguments[1] == QLatin1String("desktop")) {
        DesktopWindow window{QImage(arguments[2])};
        window.setGeometry(QGuiApplication::primaryScreen()->geometry());
        window.show();
        return app.exec();
    }
    if (arguments.size() == 4 && arguments[1] == QLatin1String("encode"))
        return encode(arguments[2], arguments[3].toInt());
    if (arguments.size() == 6 && arguments[1] == QLatin1String("roundtrip")) {
        QFile file(arguments[4]);
        if (!file.open(QIODevice::ReadOnly))
            return 2;
        int status = 1;
        QTimer::singleShot(0, [&] {
            [](FileEndpoint endpoint, int runs, int &result) -> QCoro::Task<> {
                QCoro::Task<int> running = roundTrips(std::move(endpoint), runs);
                result = co_await running;
                QCoreApplication::quit();
            }(FileEndpoint(arguments[2], arguments[3].toUtf8(), file.readAll()), arguments[5].toInt(), status);
        });
        app.exec();
        return status;
    }
    std::fprintf(stderr, "usage: panel_bench_tool compose DIR W H OUT | desktop PICTURE | encode IMAGE RUNS | roundtrip URL TOKEN BODY RUNS\n");
    return 2;
}
