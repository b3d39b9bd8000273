#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace kavelo {

// An event (VEVENT with start and end) or a reminder (VTODO with a due moment and no end) as it
// goes into the default calendar or task list. Absent optionals are not written at all. Plain value.
struct CalendarEntry
{
    enum class Kind { event, reminder };

    Kind kind = Kind::event;
    QString title;
    QDateTime start; // events
    QDateTime end;   // events
    QDateTime due;   // reminders
    std::optional<QString> location;
    std::optional<QString> notes;
};

} // namespace kavelo
