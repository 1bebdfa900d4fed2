/*
 * Puts one live object behind Qt's process-wide message handler: the static handler finds it
 * through current, keeps each text and passes the message on.
 */
#include "MessageLog.h"

namespace {

MessageLog *current = nullptr;

} // namespace

MessageLog::MessageLog()
{
    Q_ASSERT_X(!current, "MessageLog", "one message log at a time");
    // Set before the handler is installed, since a message may arrive from then on and would
    // otherwise be dropped.
    current = this;
    previous = qInstallMessageHandler(&MessageLog::handler);
}

MessageLog::~MessageLog()
{
    qInstallMessageHandler(previous);
    current = nullptr;
}

int MessageLog::count(const QString &prefix) const
{
    int n = 0;
    for (const QString &line : lines)
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}

bool MessageLog::mentions(const QString &text) const
{
    for (const QString &line : lines) {
        if (line.contains(text))
            return true;
    }
    return false;
}

void MessageLog::handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (current) {
        current->lines << text;
        if (current->previous)
            current->previous(type, context, text);
    }
}
