#pragma once

#include <QSet>
#include <QString>

namespace Manager {

// Shares the repeated values of one attribute (types, categories, flags): each distinct
// value is kept once while values repeat. An attribute whose values turn out mostly
// distinct (names, labels) stops being pooled and its pool is freed, so that pooling never
// costs more than a little while reading.
class ValuePool
{
public:
    QString share(QString value);

private:
    QSet<QString> values;
    qint64 seen = 0;
    qint64 nextCheck = 1024;
    bool pooling = true;
};

} // namespace Manager
