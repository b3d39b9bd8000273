/*
 * Holds the single broadcaster as a function-local static, created on the first call.
 */
#include "core/AppNotifications.h"

namespace kavelo {

AppNotifications &AppNotifications::instance()
{
    static AppNotifications notifications;
    return notifications;
}

} // namespace kavelo
