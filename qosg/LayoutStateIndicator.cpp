/*
 * A label that polls a callback four times a second and shows the state it returns, switching a
 * button's tool tip along with it. refresh() serves both the timer and the constructor's first
 * display, and leaves the widgets alone while nothing differs.
 */
#include "qosg/LayoutStateIndicator.h"

#include <QAbstractButton>
#include <QCoreApplication>

namespace QOSG {

namespace {

QString translated(const char *text)
{
    return QCoreApplication::translate("QOSG::LayoutStateIndicator", text);
}

} // namespace

LayoutStateIndicator::LayoutStateIndicator(Source stateSource, QAbstractButton *playButton,
                                           QWidget *parent)
    : QLabel(parent)
    , source(std::move(stateSource))
    , button(playButton)
{
    setObjectName(QStringLiteral("layoutState"));
    // Has to be read before the first refresh(), which may already replace the tool tip.
    if (button)
        buttonToolTip = button->toolTip();
    // Often enough that "settled" shows as soon as the eye notices the stillness.
    poll.setInterval(250);
    QObject::connect(&poll, &QTimer::timeout, this, [this] { refresh(); });
    poll.start();
    refresh();
}

QString LayoutStateIndicator::textOf(State value)
{
    switch (value) {
    case State::Running:
        return translated("Layout: running");
    case State::Settled:
        return translated("Layout: settled");
    case State::Paused:
        return translated("Layout: paused");
    case State::None:
        break;
    }
    return QString();
}

void LayoutStateIndicator::refresh()
{
    const State now = source ? source() : State::None;
    // The second test compares whether a text is shown with whether the state has one, so a label
    // emptied meanwhile is filled again.
    if (now == state && !text().isEmpty() == (now != State::None))
        return;
    state = now;
    setText(textOf(state));
    // The QPointer becomes null when the button is destroyed, so polling can go on without it.
    if (!button)
        return;
    if (state == State::Settled)
        button->setToolTip(
            translated("Layout settled: it rests until the graph changes. Click to pause."));
    else
        button->setToolTip(buttonToolTip);
}

} // namespace QOSG
