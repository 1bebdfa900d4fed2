#include "manager/ValuePool.h"

namespace Manager {

QString ValuePool::share(QString value)
{
    if (!pooling)
        return value;
    ++seen;
    const auto found = values.constFind(value);
    if (found != values.constEnd())
        return *found;
    values.insert(value);
    if (seen >= nextCheck) {
        // More than three in four values distinct so far: not worth a pool.
        if (values.size() * 4 > seen * 3) {
            pooling = false;
            values = QSet<QString>();
        }
        nextCheck *= 2;
    }
    return value;
}

} // namespace Manager
