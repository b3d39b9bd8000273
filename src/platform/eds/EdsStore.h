#pragma once

namespace kavelo {

// The three Evolution Data Server stores the application writes to: the default address book,
// the default calendar and the default task list.
enum class EdsStore {
    addressBook,
    calendar,
    taskList,
};

} // namespace kavelo
