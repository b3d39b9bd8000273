#pragma once

#include <QCoro/QCoroTask>

#include <chrono>

class QNetworkReply;

namespace kavelo {

// How a bounded wait for a reply ended. Anything but `finished` means the transfer was aborted.
enum class BoundedReplyEnd { finished, deadlinePassed, bodyTooLarge };

// Waits for `reply` to finish, aborting it once `deadline` has passed since this call (however
// steadily bytes trickle in) or once its body would exceed `maximumBodyBytes` (told by its
// Content-Length or by what has arrived). The caller keeps the reply alive until the task ends and
// must not delete it synchronously from code that runs when the task ends (the abort happens
// inside the reply's own signals): use deleteLater.
QCoro::Task<BoundedReplyEnd> awaitBoundedReply(QNetworkReply *reply, std::chrono::milliseconds deadline,
                                               qint64 maximumBodyBytes);

} // namespace kavelo
