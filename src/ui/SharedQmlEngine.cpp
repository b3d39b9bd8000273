/*
 * Keeps one lazily created QML engine and a cache of compiled components keyed by module and type
 * name. component() always goes through engine(), so the modules are registered and the cache is
 * bound to a live engine before any lookup. When the engine is destroyed, the cache is emptied,
 * because its components are the engine's children.
 */
#include "ui/SharedQmlEngine.h"

#include "core/ConsoleLog.h"
#include "ui/QmlModules.h"
#include "ui/UiLog.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>

namespace kavelo {

namespace {

struct EngineState
{
    QPointer<QQmlEngine> engine;
    QHash<QString, QQmlComponent *> components;
};

EngineState &state()
{
    // A function-local static, created on first call and shared by every caller.
    static EngineState engineState;
    return engineState;
}

} // namespace

QQmlEngine *SharedQmlEngine::engine()
{
    EngineState &engineState = state();
    if (engineState.engine)
        return engineState.engine;

    // Types must be registered before the engine exists, so that views can import them.
    registerQmlModules();

    // Parented to the application object, so the engine goes away with it.
    auto *engine = new QQmlEngine(QCoreApplication::instance());
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    engineState.engine = engine;
    // The cached components are children of the engine and die with it; clearing the hash keeps it
    // from holding dangling pointers.
    QObject::connect(engine, &QObject::destroyed, [] { state().components.clear(); });
    return engine;
}

QQmlComponent *SharedQmlEngine::component(const QString &uri, const QString &typeName)
{
    // For example, the key for "Kavelo.Panel" and "ImagePreviewView" is
    // "Kavelo.Panel/ImagePreviewView".
    const QString key = uri + QLatin1Char('/') + typeName;
    EngineState &engineState = state();
    QQmlEngine *qmlEngine = engine();
    if (QQmlComponent *cached = engineState.components.value(key))
        return cached;

    auto *component = new QQmlComponent(qmlEngine, qmlEngine);
    QString path = uri;
    // "Kavelo.Panel" becomes "Kavelo/Panel", giving qrc:/qt/qml/Kavelo/Panel/ImagePreviewView.qml.
    path.replace(QLatin1Char('.'), QLatin1Char('/'));
    component->loadUrl(QUrl(QStringLiteral("qrc:/qt/qml/%1/%2.qml").arg(path, typeName)));
    if (component->isError()) {
        logLine(lcUi,
                QStringLiteral("Failed to load the %1 view: %2").arg(typeName, component->errorString().trimmed()));
        // A failed component is not cached, so a later call tries to compile it again.
        delete component;
        return nullptr;
    }
    engineState.components.insert(key, component);
    return component;
}

void SharedQmlEngine::prepare()
{
    // The returned components are discarded; each call is made only to start the engine and fill
    // the cache.
    component(QStringLiteral("Kavelo.Panel"), QStringLiteral("ScreenshotProcessingContainerView"));
    component(QStringLiteral("Kavelo.Panel"), QStringLiteral("ImagePreviewView"));
}

} // namespace kavelo
