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
        // The stack stops reading from the server once one byte more than the limit is waiting, so
        // that the check below sees the excess before much more of it has piled up.
        reply->setReadBufferSize(maximumBodyBytes + 1);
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
