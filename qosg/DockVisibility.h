#pragma once

#include <QObject>
#include <QString>

class QDockWidget;

namespace QOSG {

// Remembers whether a dock is shown in a setting ("1" shown, anything else hidden; an absent
// key hides it): the dock starts as the setting says, and every time the user closes it or
// opens it again (its close button or its toggle action) the setting is changed and the
// configuration file written.
class DockVisibility : public QObject
{
    Q_OBJECT

public:
    // The dock is not owned; the memory lives as long as the dock (its Qt parent).
    DockVisibility(QDockWidget *dock, const QString &key);

    // The setting's value as a wish to show the dock.
    static bool wanted(const QString &key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void remember(bool shown);

    QDockWidget *dock;
    QString key;
};

} // namespace QOSG
