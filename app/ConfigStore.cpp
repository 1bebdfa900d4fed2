#include "app/ConfigStore.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>

#include <OpenThreads/Mutex>
#include <OpenThreads/ScopedLock>

#include <cmath>

namespace App {

namespace {

// Guards only the creation of the instance; constructed at program start.
OpenThreads::Mutex instanceMutex;
ConfigStore *instance = nullptr;

} // namespace

ConfigStore *ConfigStore::getInstance()
{
    OpenThreads::ScopedLock<OpenThreads::Mutex> lock(instanceMutex);
    if (!instance)
        instance = new ConfigStore();
    return instance;
}

QString ConfigStore::fileName()
{
    return QStringLiteral("config/config");
}

ConfigStore::ConfigStore()
{
    QFile file(fileName());
    if (!file.open(QIODevice::ReadOnly))
        return;
    values = parse(file.readAll());
}

QMap<QString, QString> ConfigStore::parse(const QByteArray &latin1)
{
    QMap<QString, QString> result;
    const QStringList lines = QString::fromLatin1(latin1).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString simple = line.simplified();
        if (simple.isEmpty())
            continue;
        // Key before the first "=", value everything after it: values such as base64
        // passwords or URLs with a query keep their own "=" signs through a save and reload.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) {
            result.insert(simple, simple);
            continue;
        }
        result.insert(line.left(eq).simplified(), line.mid(eq + 1).simplified());
    }
    return result;
}

QString ConfigStore::getValue(const QString &key) const
{
    return values.value(key);
}

void ConfigStore::setValue(const QString &key, const QString &value)
{
    values.insert(key, value);
}

QStringList ConfigStore::getConfigLines() const
{
    QStringList lines;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        lines << QStringLiteral("%1\t%2").arg(it.key(), it.value());
    lines.sort();
    return lines;
}

bool ConfigStore::saveConfig()
{
    QByteArray content;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        content += QStringLiteral("%1=%2\n").arg(it.key(), it.value()).toLatin1();

    // QSaveFile writes beside the target and renames on commit; a crash or a full disk
    // before the commit leaves the previous file untouched. The file holds the database
    // password, so it is readable by its owner only.
    QSaveFile file(fileName());
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug() << "[App::ConfigStore::saveConfig] Could not open the configuration file"
                 << fileName() << "for writing:" << file.errorString();
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(content) != content.size() || !file.commit()) {
        qDebug() << "[App::ConfigStore::saveConfig] Could not write the configuration file"
                 << fileName() << ":" << file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

float toFiniteFloat(const QString &text)
{
    const float value = text.toFloat();
    return std::isfinite(value) ? value : 0.0f;
}

} // namespace App
