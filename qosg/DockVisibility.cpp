/*
 * Ties one dock's visibility to one configuration key: the constructor applies the stored wish,
 * then the dock's close event and its toggle action both lead to remember, which writes the
 * change.
 */
#include "qosg/DockVisibility.h"

#include "app/ConfigStore.h"

#include <QAction>
#include <QDebug>
#include <QDockWidget>
#include <QEvent>

namespace QOSG {

DockVisibility::DockVisibility(QDockWidget *watchedDock, const QString &settingKey)
    : QObject(watchedDock)
    , dock(watchedDock)
    , key(settingKey)
{
    dock->setVisible(wanted(key));
    dock->installEventFilter(this);
    // Unlike toggled, triggered is not emitted when code shows or hides the dock, so only the
    // user's own choice is stored.
    connect(dock->toggleViewAction(), &QAction::triggered, this, &DockVisibility::remember);
}

bool DockVisibility::wanted(const QString &key)
{
    return App::ConfigStore::getInstance()->getValue(key).trimmed() == QLatin1String("1");
}

bool DockVisibility::eventFilter(QObject *watched, QEvent *event)
{
    // Closing the dock by its own button; hiding it with the window is no choice of the user.
    if (watched == dock && event->type() == QEvent::Close)
        remember(false);
    // The event is only observed here; passing it on lets the dock close as usual.
    return QObject::eventFilter(watched, event);
}

void DockVisibility::remember(bool shown)
{
    App::ConfigStore *config = App::ConfigStore::getInstance();
    const QString value = shown ? QStringLiteral("1") : QStringLiteral("0");
    // An unchanged value costs no file write.
    if (config->getValue(key) == value)
        return;
    config->setValue(key, value);
    if (!config->saveConfig())
        qDebug() << "[QOSG::DockVisibility::remember] Could not write the settings file:" << key;
}

} // namespace QOSG
