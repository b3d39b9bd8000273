#pragma once

#include "platform/eds/EdsStore.h"

#include <QCoro/QCoroTask>

namespace kavelo {

// Whether Evolution Data Server is reachable on the session bus, asked of the bus itself (no EDS
// client is created, so the answer is quick and has no side effects). Main thread.
class EdsSessionBus
{
public:
    // True when the source registry and the factory serving `store` are running or can be
    // started by the bus on demand.
    static bool answers(EdsStore store);

    // Asks the bus to start the registry and the factory for `store`, so that the first save does
    // not pay for the start-up. Never fails: a bus without EDS is reported by answers().
    static QCoro::Task<> start(EdsStore store);
};

} // namespace kavelo
