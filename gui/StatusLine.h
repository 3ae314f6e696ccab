#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QLabel;

namespace selvenor {

// A window's status label: the text its commands write (progress, results) and, on a line of
// its own below it, a short note saying why a click was refused while a command runs. The note
// goes when the command ends or after kNoteMs, whichever comes first; the commands' text stays.
class StatusLine : public QObject {
    Q_OBJECT
public:
    static constexpr int kNoteMs = 6000;

    explicit StatusLine(QLabel* label, QObject* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }

    void note(const QString& why);
    void clearNote();
    QString noteText() const { return m_note; }

private:
    void show();

    QPointer<QLabel> m_label;
    QString m_text;
    QString m_note;
    QTimer m_noteTimer;
};

// What a refused click says while a command runs, the commands named by the captions of their
// buttons or menu entries (the first line): "'Verileri Aktar' sürüyor: pencere, komut bitince
// kapanabilir." and "'Verileri Aktar' sürüyor: 'Sil' komut bitince kullanılabilir."
QString closingRefused(const QString& runningCaption);
QString clickRefused(const QString& runningCaption, const QString& clickedCaption);

} // namespace selvenor
