#pragma once

#include <QMessageBox>
#include <QString>

#include <memory>

class QProgressDialog;

namespace QOSG {

// The channel through which parts without a window of their own talk to the user: one
// reusable modal "Loading" progress dialog and modal message boxes. GUI thread only.
class Notifier
{
public:
    // What the last message box showed; for tests and diagnostics.
    struct MessageBoxRecord
    {
        QString title;
        QString text;
        QString informativeText;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool modal = false;   // the box was application-modal while it was open
        bool visible = false; // the box was on screen while it was open
    };

    // Shows nothing; the progress dialog is created when it is first needed.
    Notifier();
    ~Notifier();

    Notifier(const Notifier &) = delete;
    Notifier &operator=(const Notifier &) = delete;

    // Shows the "Loading" dialog at 0, creating it on first use and reusing it later.
    void showProgressBar();

    // Advances the dialog while it is visible; does nothing otherwise. At 100 the dialog
    // resets and closes itself.
    void setProgress(int value);

    // Hides the dialog when it is visible; does nothing otherwise.
    void hideProgressBar();

    // The dialog's text ("Loading" when shown) while it is visible, e.g. the stage of a load.
    void setProgressLabel(const QString &text);
    // Gives the visible dialog a Cancel button, or takes it away again. A new show has none.
    void setProgressCancellable(bool cancellable);
    // Whether Cancel was pressed since the dialog was last shown.
    bool isProgressCanceled() const;

    // Shows a modal box with the warning or the information icon and blocks until it is
    // closed (at once when auto-closing is on). informativeText, when given, says why or
    // what to do, below the text.
    void showMessageBox(const QString &title, const QString &text, bool warning,
                        const QString &informativeText = QString());

    // The progress dialog, or null before it was first shown.
    QProgressDialog *getProgressDialog() const { return progressDialog.get(); }

    // Test hook, process-wide: when on, every message box is still built and shown exactly
    // as a user would see it, then closed as soon as its modal loop runs, so a test never
    // waits on it. Also switched on by the environment variable G3D_AUTOCLOSE_MESSAGEBOXES=1
    // (for tests that drive the real executable).
    static void setAutoCloseMessageBoxes(bool on);
    static bool autoCloseMessageBoxes();

    // The last box shown by any notifier and the number shown so far in this process.
    static MessageBoxRecord lastMessageBox();
    static int messageBoxCount();
    // Forgets the record and the count.
    static void resetMessageBoxRecord();

private:
    // Created once on first show; has no parent, so this object owns it.
    std::unique_ptr<QProgressDialog> progressDialog;
    bool progressCanceled = false;
};

} // namespace QOSG
