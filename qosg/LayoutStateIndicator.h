#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class QAbstractButton;

namespace QOSG {

// The layout's state in the status bar, and on the play/pause button's tool tip: running,
// settled (playing, but at rest until something changes the forces) or paused. Polls its
// source a few times a second on the GUI thread; it costs nothing the layout would notice.
class LayoutStateIndicator : public QLabel
{
public:
    enum class State { None, Running, Settled, Paused };
    using Source = std::function<State()>;

    // playButton may be null; its tool tip is taken as the one for running and paused.
    LayoutStateIndicator(Source source, QAbstractButton *playButton, QWidget *parent);

    State getState() const { return state; }
    // Reads the source now and shows what it says.
    void refresh();

    // The status bar text of a state (empty for None).
    static QString textOf(State state);

private:
    Source source;
    QPointer<QAbstractButton> button;
    QString buttonToolTip;
    State state = State::None;
    QTimer poll;
};

} // namespace QOSG
