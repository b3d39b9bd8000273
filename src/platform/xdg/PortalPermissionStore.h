#pragma once

#include <QString>
#include <QStringList>

#include <chrono>

namespace kavelo {

// The answers a desktop remembers for applications, kept by the portals' permission store
// (xdg-permission-store, org.freedesktop.impl.portal.PermissionStore) in tables of entries, each
// entry listing what every application was granted. GNOME keeps its "Allow Applications to Take
// Screenshots?" answer there (table "screenshot", entry "screenshot", application "" for every
// application outside a sandbox), so it outlives a restart of the application.
class PortalPermissionStore
{
public:
    // What `application` holds for `entry` of `table` ("yes", "no", ...): empty when nothing is
    // stored, or when the store is missing or does not answer within `timeLimit`. Blocks the
    // calling thread for at most `timeLimit` (the store answers in a few milliseconds).
    static QStringList permissions(const QString &table, const QString &entry, const QString &application,
                                   std::chrono::milliseconds timeLimit = std::chrono::seconds(1));
};

} // namespace kavelo
