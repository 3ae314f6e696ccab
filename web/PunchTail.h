#pragma once

#include "SiteView.h"

#include "data/DataFolder.h"

#include <QHash>

namespace selvenor::web {

// The newest lines of veri.txt as they stand, read from its end (at most kWindow bytes, however
// large the file), with what each says. A point is the file's identity and a byte offset: when
// veri.txt was moved, emptied or replaced since, the next page starts again from the newest.
class PunchTail {
public:
    static constexpr qint64 kWindow = 256 * 1024;

    explicit PunchTail(DataFolder folder);

    // `names`: the terminal list's name per machine number.
    PunchPage since(const QString& point, int limit, const QHash<qint32, QString>& names) const;

    // Each machine number's newest punch and how many of the lines in the window are of `day`.
    struct Today {
        QDateTime newest;
        int count = 0;
    };
    QHash<qint32, Today> perMachine(const QDate& day) const;

    // "EEEEE DD/MM/YYYY HH:MM:00 MM MO"; false when the line is not one.
    static bool parse(const QString& line, PunchRow* row);

private:
    struct Window {
        quint64 identity = 0;
        qint64 end = 0; // offset after the last whole line
        QList<QByteArray> lines;
    };
    Window read(qint64 from) const;

    DataFolder m_folder;
};

} // namespace selvenor::web
