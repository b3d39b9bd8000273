#include "integrations/IntegrationsLog.h"

namespace kavelo {

// Debug lines are off unless a rule turns them on; every other level is on.
Q_LOGGING_CATEGORY(lcLinear, "kavelo.linear", QtInfoMsg)
Q_LOGGING_CATEGORY(lcKeychain, "kavelo.keychain", QtInfoMsg)
Q_LOGGING_CATEGORY(lcIntegrations, "kavelo.integrations", QtInfoMsg)

} // namespace kavelo
