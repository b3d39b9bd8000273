#include "api/awaitBoundedReply.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkReply>
#include <QTimer>

#include <memory>

namespace kavelo {

QCoro::Task<BoundedReplyEnd> awaitBoundedReply(QNetworkReply *reply, std::chrono::milliseconds deadline,
                                               qint64 maximumBodyBytes)
{
    const auto end = std::make_shared<BoundedReplyEnd>(BoundedReplyEnd::finished);
    const auto stop = [reply, end](BoundedReplyEnd why) {
        if (*end != BoundedReplyEnd::finished || reply->isFinished())
            return;
        *end = why;
        reply->abort();
    };

    if (!reply->isFinished()) {
        // The stack stops reading from the server once a little more than the limit is waiting, so
        // the body held in memory stays bounded however long this thread takes to look at it (Qt
        // reads HTTP in a thread of its own). That thread hands over whole blocks of at most
        // 128 KiB and stops at the first one that would not fit: the headroom lets the excess
        // through, or the check below would never see it and the transfer would stall until the
        // deadline. The size only reaches that thread once the request has started there: a
        // request with a body (held in memory, as ours are) starts from the event loop after this
        // call, and a size set before that is dropped. So it is set now (a request without a body
        // has already started) and again from the event loop, right behind the start and before
        // anything has been uploaded or answered.
        constexpr qint64 headroomBytes = 256 * 1024;
        const qint64 readBufferBytes = maximumBodyBytes + headroomBytes;
        reply->setReadBufferSize(readBufferBytes);
        QMetaObject::invokeMethod(
            reply, [reply, readBufferBytes] { reply->setReadBufferSize(readBufferBytes); }, Qt::QueuedConnection);
        // Children of the reply: they go with it, and nothing fires once it is gone.
        auto *timer = new QTimer(reply);
        timer->setSingleShot(true);
        // A coarse timer may fire up to 5% early; a deadline the user was promised must not.
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, reply, [stop] { stop(BoundedReplyEnd::deadlinePassed); });
        timer->start(deadline);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, stop, maximumBodyBytes] {
            bool known = false;
            const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            if (known && announced > maximumBodyBytes)
                stop(BoundedReplyEnd::bodyTooLarge);
        });
        // What is buffered (decompressed, if the server compressed it) is what costs memory.
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, stop, maximumBodyBytes] {
            if (reply->bytesAvailable() > maximumBodyBytes)
                stop(BoundedReplyEnd::bodyTooLarge);
        });
        co_await reply;
        timer->stop();
    }
    if (*end == BoundedReplyEnd::finished && reply->bytesAvailable() > maximumBodyBytes)
        *end = BoundedReplyEnd::bodyTooLarge;
    co_return *end;
}

} // namespace kavelo
