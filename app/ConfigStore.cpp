#include "app/ConfigStore.h"

#include "app/ConfigFile.h"

#include <QCoreApplication>
#include <QDebug>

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
    ConfigFile::removeStaleTemporaries(fileName());
    lastLoadError = load(fileName(), &values);
    if (!lastLoadError.isEmpty())
        qDebug() << "[App::ConfigStore::ConfigStore] Settings file" << fileName()
                 << "not used:" << lastLoadError;
}

QString ConfigStore::load(const QString &path, QMap<QString, QString> *map)
{
    map->clear();
    QByteArray content;
    const QString problem = ConfigFile::read(path, &content);
    if (!problem.isEmpty())
        return problem;
    if (content.trimmed().isEmpty())
        return QCoreApplication::translate("App::ConfigStore", "the file is empty");
    if (!ConfigFile::looksLikeText(content))
        return QCoreApplication::translate("App::ConfigStore",
                                           "it is not a text file (binary data, or text in an "
                                           "encoding such as UTF-16 instead of Latin-1)");
    QMap<QString, QString> parsed = parse(content);
    if (parsed.isEmpty())
        return QCoreApplication::translate("App::ConfigStore",
                                           "it holds no line of the form key=value");
    *map = std::move(parsed);
    return QString();
}

namespace {

// Blanks and tabs around a value are layout, not content. Latin-1's no-break space (0xA0)
// and next-line (0x85) count as whitespace for QString, but inside a file name they are
// characters of the name.
bool isLayoutBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r')
           || c == QLatin1Char('\f') || c == QLatin1Char('\v');
}

QString trimLayoutBlanks(const QString &text)
{
    int begin = 0;
    int end = text.size();
    while (begin < end && isLayoutBlank(text.at(begin)))
        ++begin;
    while (end > begin && isLayoutBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QMap<QString, QString> ConfigStore::parse(const QByteArray &latin1)
{
    QMap<QString, QString> result;
    const QStringList lines = QString::fromLatin1(latin1).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // Key before the first "=", value everything after it: values such as base64
        // passwords or URLs with a query keep their own "=" signs through a save and reload.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) {
            // Not a setting; storing it would write "line=line" back on the next save.
            if (!line.simplified().isEmpty())
                qDebug() << "[App::ConfigStore::parse] Line without \"=\" skipped:"
                         << line.left(80);
            continue;
        }
        result.insert(line.left(eq).simplified(), trimLayoutBlanks(line.mid(eq + 1)));
    }
    return result;
}

QByteArray ConfigStore::serialise(const QMap<QString, QString> &map)
{
    QByteArray content;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        content += it.key().toLatin1();
        content += '=';
        content += it.value().toLatin1();
        content += '\n';
    }
    return content;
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
    const QByteArray content = serialise(values);
    if (content.size() > ConfigFile::maxSize) {
        // A file the next start would refuse is as good as lost.
        lastSaveError = QCoreApplication::translate("App::ConfigStore",
                                                    "the settings would be larger than %1 MB")
                            .arg(ConfigFile::maxSize / (1024 * 1024));
    } else {
        lastSaveError = ConfigFile::write(fileName(), content);
    }
    if (!lastSaveError.isEmpty()) {
        qDebug() << "[App::ConfigStore::saveConfig] Could not save the configuration file"
                 << fileName() << ":" << lastSaveError;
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
