#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Records every Qt debug message while it exists (and still passes them on), so a test can
// check what an operation logged. One instance at a time.
class MessageLog
{
public:
    MessageLog();
    ~MessageLog();

    MessageLog(const MessageLog &) = delete;
    MessageLog &operator=(const MessageLog &) = delete;

    QStringList messages() const { return lines; }
    // Messages that start with prefix.
    int count(const QString &prefix) const;
    // Any message that contains text anywhere.
    bool mentions(const QString &text) const;
    void clear() { lines.clear(); }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text);

    QtMessageHandler previous;
    QStringList lines;
};
