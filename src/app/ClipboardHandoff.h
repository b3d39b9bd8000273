#pragma once

#include <QString>
#include <QStringList>

namespace kavelo {

// A command-line process cannot leave text on the clipboard by itself: on X11 a selection lives
// only as long as the client that owns it. These hand the text to a longer-lived owner.

// True when this process talks to a real display (not the offscreen or minimal platform).
bool hasClipboardDisplay();

// Makes `text` outlive this process on the clipboard: the running Kavelo takes it over (command
// {"command": "copy", "text": …}); without one, a detached `kavelo serve-clipboard` child keeps
// serving it until another application takes the clipboard. No helper is started when the
// clipboard was taken over meanwhile (an instance that answered late). Waits (briefly) until the new
// owner holds it. Does nothing without a display. `program` is the kavelo executable to start.
void handOffClipboardText(const QString &text, const QString &program);

// `kavelo serve-clipboard FILE [SECONDS]` (internal): reads the text from FILE, deletes FILE, puts
// the text on the clipboard and serves it until another owner takes the clipboard, or for SECONDS
// (ten minutes unless given) at most. Needs a QGuiApplication.
int runServeClipboardCommand(const QStringList &arguments);

} // namespace kavelo
