#pragma once

#include <QStringList>
#include <QTextStream>

namespace kavelo {

class QRCodeDecoder;

// `kavelo scan IMAGE`: prints the payloads of every code in the image, joined by a blank line as
// the scan action shows them. `arguments` are the words after "scan".
// Exit status: 0 found, 1 nothing found (the decoder's message on `err`), 2 unreadable or
// unusable image or bad arguments. No display or session bus needed.
int runScanCommand(const QStringList &arguments, QRCodeDecoder &decoder, QTextStream &out, QTextStream &err);
int runScanCommand(const QStringList &arguments, QRCodeDecoder &decoder);

} // namespace kavelo
