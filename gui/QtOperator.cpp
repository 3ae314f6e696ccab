/*
 * Implements the operator interface with Qt widgets: a message box built from the interface's icon
 * and button flags, the wait cursor, and Qt's non-native file-open dialog. Each box and dialog is
 * parented to ownerWindow(). That picks the first shown window among the active modal widget, the
 * active window and the home window, and falls back to any shown top-level widget. Buttons are
 * translated in both directions through one table, so the pressed Qt button maps back to the
 * interface's value.
 */
#include "QtOperator.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace selvenor {

namespace {

// Icon::None, and any value the switch does not list, falls through to NoIcon after the switch.
QMessageBox::Icon qtIcon(OperatorInterface::Icon icon) {
    switch (icon) {
    case OperatorInterface::Icon::Information:
        return QMessageBox::Information;
    case OperatorInterface::Icon::Warning:
        return QMessageBox::Warning;
    case OperatorInterface::Icon::Question:
        return QMessageBox::Question;
    case OperatorInterface::Icon::Error:
        return QMessageBox::Critical;
    case OperatorInterface::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonPair {
    OperatorInterface::Button ours;
    QMessageBox::StandardButton qt;
};

// One table serves both directions: messageBox adds the Qt buttons whose flags are set, in this
// order, and maps the pressed one back to ours.
constexpr ButtonPair kButtons[] = {
    {OperatorInterface::Button::Ok, QMessageBox::Ok},
    {OperatorInterface::Button::Yes, QMessageBox::Yes},
    {OperatorInterface::Button::No, QMessageBox::No},
    {OperatorInterface::Button::Cancel, QMessageBox::Cancel},
};

QString titleOr(const QString& caption) {
    return caption.isEmpty() ? QCoreApplication::applicationName() : caption;
}

// Popups and tooltips count as windows in Qt, but they are excluded here, so a box is not parented
// to a transient menu or tip.
bool shownWindow(const QWidget* w) {
    return w && w->isWindow() && w->isVisible() && !(w->windowType() == Qt::Popup) &&
           !(w->windowType() == Qt::ToolTip);
}

} // namespace

QWidget* QtOperator::ownerWindow() const {
    for (QWidget* candidate : {QApplication::activeModalWidget(), QApplication::activeWindow(),
                               static_cast<QWidget*>(m_home.data())}) {
        if (shownWindow(candidate))
            return candidate;
    }
    // Last resort when the program has no focus: the first visible top-level widget in Qt's list.
    // The result is null only when nothing is shown.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (shownWindow(w))
            return w;
    }
    return nullptr;
}

void QtOperator::showMessage(const QString& text) {
    messageBox(text, QString(), Icon::None, static_cast<int>(Button::Ok));
}

OperatorInterface::Button QtOperator::messageBox(const QString& text, const QString& caption,
                                                 Icon icon, Buttons buttons) {
    QMessageBox box(qtIcon(icon), titleOr(caption), text, QMessageBox::NoButton, ownerWindow());
    for (const ButtonPair& b : kButtons) {
        if (has(buttons, b.ours))
            box.addButton(b.qt);
    }
    // A box without a button of its own still has to be closable.
    if (box.buttons().isEmpty())
        box.addButton(QMessageBox::Ok);
    // A result that matches none of the table's buttons reaches the fallback below.
    const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const ButtonPair& b : kButtons) {
        if (pressed == b.qt)
            return b.ours;
    }
    // Fallback for an unmatched result: Cancel when the caller offered it, else No.
    return has(buttons, Button::Cancel) ? Button::Cancel : Button::No;
}

// Calls must pair up, because Qt keeps override cursors on a stack: each true pushes a wait cursor
// and each false pops one.
void QtOperator::setBusy(bool busy) {
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void QtOperator::letPendingEventsRun() {
    QCoreApplication::processEvents();
}

QString QtOperator::chooseFileToOpen(const QString& startFolder) {
    return QFileDialog::getOpenFileName(ownerWindow(), QString(), startFolder, QString(), nullptr,
                                        QFileDialog::DontUseNativeDialog);
}

} // namespace selvenor
