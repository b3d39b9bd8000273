#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace kavelo {

// The desktop's own "save as" dialog through xdg-desktop-portal's FileChooser interface: GNOME's
// and KDE's dialogs (with their bookmarks, recent folders and remote places), wherever the portal
// has a FileChooser back end. Going to the portal directly keeps Qt's platform theme as it is: a
// theme forced to the portal reads the portal at every start, which stalls start-up for seconds
// where the portal has no back ends. Main thread only.
class FileChooserPortal
{
public:
    struct SaveQuestion
    {
        QString proposedName;
        QString folder;         // absolute; where the dialog opens
        QString mimeTypeName;   // the only type offered
        QString parentWindow;   // "x11:<hex id>" of the asking window, or empty
    };

    enum class Outcome {
        Chosen,      // `path` is the local file the user chose (replacement confirmed by the dialog)
        Cancelled,   // the user closed the dialog, or it returned no local file
        Unavailable, // no FileChooser portal, or it failed: ask some other way (`reason` says why)
    };

    struct Answer
    {
        Outcome outcome = Outcome::Unavailable;
        QString path;
        QString reason;
    };

    // Asks the portal; never throws. Whether the portal offers a FileChooser is asked within a
    // second; a portal that stays silent that long is not asked again in this process.
    static QCoro::Task<Answer> saveFile(SaveQuestion question);
};

} // namespace kavelo
