/*
 * Keeps a command's text and a refusal note apart and composes them into one label, with the note
 * on its own line. A single-shot timer clears the note after kNoteMs.
 */
#include "StatusLine.h"

#include <QLabel>

namespace selvenor {

StatusLine::StatusLine(QLabel* label, QObject* parent)
    : QObject(parent)
    , m_label(label) {
    m_noteTimer.setSingleShot(true);
    m_noteTimer.setInterval(kNoteMs);
    connect(&m_noteTimer, &QTimer::timeout, this, &StatusLine::clearNote);
}

void StatusLine::setText(const QString& text) {
    m_text = text;
    show();
}

void StatusLine::note(const QString& why) {
    m_note = why;
    // Restarting gives each new note the full kNoteMs, even when an earlier note was still
    // showing.
    m_noteTimer.start();
    show();
}

void StatusLine::clearNote() {
    m_noteTimer.stop();
    // With no note shown, a second clear or a late timeout leaves the label untouched.
    if (m_note.isEmpty())
        return;
    m_note.clear();
    show();
}

void StatusLine::show() {
    // Once the label is destroyed, the texts still update but nothing is drawn.
    if (!m_label)
        return;
    if (m_note.isEmpty())
        m_label->setText(m_text);
    else if (m_text.isEmpty())
        m_label->setText(m_note);
    else
        m_label->setText(m_text + QLatin1Char('\n') + m_note);
}

namespace {

QString commandName(const QString& caption) {
    // Only the caption's first line, trimmed, names the command: "Sil\nCtrl+D" gives "Sil".
    return caption.section(QLatin1Char('\n'), 0, 0).trimmed();
}

} // namespace

QString closingRefused(const QString& runningCaption) {
    return QStringLiteral("'%1' sürüyor: pencere, komut bitince kapanabilir.")
        .arg(commandName(runningCaption));
}

QString clickRefused(const QString& runningCaption, const QString& clickedCaption) {
    return QStringLiteral("'%1' sürüyor: '%2' komut bitince kullanılabilir.")
        .arg(commandName(runningCaption), commandName(clickedCaption));
}

} // namespace selvenor
