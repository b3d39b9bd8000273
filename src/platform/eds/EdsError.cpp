/*
 * Builds each EdsError by handing the server's message to Error unchanged.
 */
#include "platform/eds/EdsError.h"

namespace kavelo {

EdsError::EdsError(const QString &message)
    : Error(message)
{
}

} // namespace kavelo
