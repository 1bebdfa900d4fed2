#pragma once

#include <QLabel>

class QStatusBar;

namespace QOSG {

// The status bar's permanent note on the database ("Database: connected" or "Database: not
// connected"), brought up to date every second and on each database message, plus the one-off
// messages of the graph manager about database failures during a load.
class DatabaseStatus : public QLabel
{
    Q_OBJECT

public:
    // Adds itself to bar (which becomes its parent) and follows the graph manager.
    explicit DatabaseStatus(QStatusBar *bar);

    // Reads the connection state anew; cheap (no round trip to the server).
    void refresh();

private:
    QStatusBar *statusBar;
};

} // namespace QOSG
