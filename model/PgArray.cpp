#include "model/PgArray.h"

#include <cmath>

namespace Model {

void PgArray::separate()
{
    if (count++ > 0)
        text += QLatin1Char(',');
}

void PgArray::add(qlonglong value)
{
    separate();
    text += QString::number(value);
}

void PgArray::add(double value)
{
    separate();
    // The server reads what this writes back to the same float; other tools' infinities and
    // NaNs are no positions worth keeping.
    text += QString::number(std::isfinite(value) ? value : 0.0, 'g', 9);
}

void PgArray::add(bool value)
{
    separate();
    text += value ? QLatin1Char('t') : QLatin1Char('f');
}

void PgArray::add(const QString &value)
{
    separate();
    text.reserve(text.size() + value.size() + 2);
    text += QLatin1Char('"');
    for (const QChar c : value) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            text += QLatin1Char('\\');
        text += c;
    }
    text += QLatin1Char('"');
}

void PgArray::addNull()
{
    separate();
    text += QLatin1String("NULL");
}

QString PgArray::literal() const
{
    return QLatin1Char('{') + text + QLatin1Char('}');
}

} // namespace Model
