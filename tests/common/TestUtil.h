#pragma once

#include <QString>

#include <functional>

namespace TestUtil {

// Path of a file below the source tree's tests/fixtures folder.
QString dataFile(const QString &relative);

// Absolute path of a file in the source tree.
QString sourceFile(const QString &relative);

// Runs the Qt event loop until pred() holds or timeoutMs passes; returns pred().
bool waitFor(const std::function<bool()> &pred, int timeoutMs = 5000);

} // namespace TestUtil
