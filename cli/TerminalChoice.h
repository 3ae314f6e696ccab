#pragma once

#include "registry/TerminalRecord.h"

#include <QList>
#include <QString>

namespace selvenor {
class TerminalList;
}

namespace selvenor::cli {

// How the command line names an entry of the terminal list. An entry is itself by its key (the
// row's id), whatever its name: the window allows two entries of one name. A name given on the
// command line matches an entry whose name is the same once blanks and control characters around
// both are trimmed (the editor stores names trimmed); "id:N" names the entry with key N.

// The row of `list` that `name` names. No entry is a usage error of `command`; several entries
// of that name are a usage error that lists their keys, so the operator can choose one.
int chooseEntry(const TerminalList& list, const QString& command, const QString& name);
// Whether another entry than `exceptId` (0: any) carries `name`, compared trimmed.
bool nameTaken(const TerminalList& list, const QString& name, qint64 exceptId = 0);

// "id:N", the form chooseEntry() takes.
QString entryKey(qint64 id);
// The entry's name for a line of output, control characters replaced; with its key behind it
// when another entry of `entries` carries the same name, so the lines of both can be told apart.
QString entryLabel(const TerminalRecord& entry, const QList<TerminalRecord>& entries);

} // namespace selvenor::cli
