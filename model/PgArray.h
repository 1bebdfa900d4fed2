#pragma once

#include <QString>
#include <QStringList>

namespace Model {

// Builds PostgreSQL array literals ("{1,2,3}", {"a","b \"c\""}) to be bound as one value and
// cast on the server (CAST(:ids AS bigint[])), so that one statement over unnest() carries
// thousands of rows without a round trip per row and without any value in the SQL text.
class PgArray
{
public:
    void add(qlonglong value);
    void add(double value);
    void add(bool value);
    void add(const QString &value);
    // An SQL NULL element.
    void addNull();

    int size() const { return count; }
    // The literal; "{}" when empty.
    QString literal() const;

private:
    void separate();

    QString text;
    int count = 0;
};

} // namespace Model
