#pragma once

#include <QObject>

class QCoreApplication;

// Reports on standard output that the application is about to quit.
class Cleaner : public QObject
{
    Q_OBJECT

public:
    // Connects the application's aboutToQuit() to clean().
    explicit Cleaner(QCoreApplication *app);

public slots:
    // Writes "About to quit\n" to standard output.
    void clean();
};
