#pragma once

#include "common/OperatorInterface.h"

#include <QPointer>
#include <QWidget>

namespace selvenor {

// The operator of the windows: Qt message boxes, the wait cursor, the file-open dialog (Qt's
// own, so it speaks the application's language). A message box without a caption of its own
// shows the application's title.
//
// Every box and dialog stands over a visible window of this program, the one its command belongs
// to: the modal window that runs (the enrolment window, the editor), else the active one, else
// the home window, else any window shown. Never over none: the application's active window is
// empty while another program has the focus.
class QtOperator : public OperatorInterface {
public:
    // The window that boxes stand over when no other window of the program is shown or active.
    void setHomeWindow(QWidget* window) { m_home = window; }
    // The window the next box would stand over.
    QWidget* ownerWindow() const;

    void showMessage(const QString& text) override;
    Button messageBox(const QString& text, const QString& caption, Icon icon,
                      Buttons buttons) override;
    void setBusy(bool busy) override;
    void letPendingEventsRun() override;
    QString chooseFileToOpen(const QString& startFolder) override;

private:
    QPointer<QWidget> m_home;
};

} // namespace selvenor
