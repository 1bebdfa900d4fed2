/*
 * Keeps a status bar label in step with the database connection by polling: the constructor, a
 * one-second timer and the graph manager's database messages all end in the same refresh.
 */
#include "qosg/DatabaseStatus.h"

#include "manager/GraphManager.h"
#include "model/DB.h"

#include <QStatusBar>
#include <QTimer>

namespace QOSG {

namespace {

// How long a message about a failed load stays in the status bar.
const int messageMs = 15000;

} // namespace

DatabaseStatus::DatabaseStatus(QStatusBar *bar)
    : QLabel(bar)
    , statusBar(bar)
{
    setObjectName(QStringLiteral("databaseStatus"));
    bar->addPermanentWidget(this);
    Manager::GraphManager *manager = Manager::GraphManager::getInstance();
    connect(manager, &Manager::GraphManager::databaseMessage, this, [this](const QString &text) {
        statusBar->showMessage(text, messageMs);
        // A message often means the connection state has changed, so the label need not wait for
        // the next tick.
        refresh();
    });
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &DatabaseStatus::refresh);
    timer->start(1000);
    refresh();
}

void DatabaseStatus::refresh()
{
    const Model::DB *db = Manager::GraphManager::getInstance()->getDB();
    const bool connected = db && db->isConnected();
    const QString text = connected ? tr("Database: connected") : tr("Database: not connected");
    // The timer comes here each second, so the label is touched only when the wording differs.
    if (text != this->text())
        setText(text);
}

} // namespace QOSG
