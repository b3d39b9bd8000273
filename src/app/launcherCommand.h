#pragma once

#include <QString>

namespace kavelo {

// The command that starts Kavelo the way users start it: through the `kavelo` launcher (which
// sets the recognition thread limit before the application loads), never kavelo-app itself.
// "kavelo" when the launcher beside this application is the one found on PATH, otherwise the
// launcher's absolute path (a build tree, or an install prefix outside PATH). The launcher sits
// next to the application in the build tree and at the configured relative place when installed.
QString launcherCommand(const QString &applicationDirectory);

} // namespace kavelo
