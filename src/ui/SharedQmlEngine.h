#pragma once

#include <QString>

class QQmlComponent;
class QQmlEngine;

namespace kavelo {

// The one QML engine of the process and the compiled view components it hosts. Created on first
// use, because starting an engine and compiling the panel takes a noticeable moment; prepare()
// lets the application do that ahead of the first capture. The engine sees only the design and
// panel modules and the view models handed to each view, never a service. Main thread; lives until
// the application object goes away.
class SharedQmlEngine
{
public:
    static QQmlEngine *engine();
    // The component of `typeName` in the QML module `uri` ("Kavelo.Panel"), compiled once and kept;
    // null (after logging the errors) when it does not compile.
    static QQmlComponent *component(const QString &uri, const QString &typeName);
    // Starts the engine and compiles the panel views now, so that the first panel opens fast.
    static void prepare();
};

} // namespace kavelo
