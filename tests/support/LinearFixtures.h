#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

namespace kavelo::test {

// The bytes of a recorded Linear answer from tests/fixtures/linear; a missing one ends the run with
// its name (the fixture is part of the test, not an input it may lack).
inline QByteArray linearFixture(const QString &name)
{
    QFile file(QStringLiteral(KAVELO_FIXTURES_DIR "/linear/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

} // namespace kavelo::test
