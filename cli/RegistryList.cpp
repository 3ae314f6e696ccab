/*
 * Opens Data.mdb on its own data module and reads the terminal list over that connection, then
 * resolves names through chooseEntry and nameTaken.
 */
#include "RegistryList.h"

#include "RegistryTerminal.h"
#include "TerminalChoice.h"

namespace selvenor::cli {

RegistryList::RegistryList(CommandContext& context, const QString& command)
    : m_command(command)
    , m_list(m_dm.ADOConnection1()) {
    // The list was bound to the connection in the initializer list but is read only after the
    // store has opened.
    openDataStore(context.folder, m_dm);
    m_list.open();
}

const TerminalRecord& RegistryList::select(const QString& name) {
    m_list.setCurrentRow(chooseEntry(m_list, m_command, name));
    return m_list.current();
}

bool RegistryList::otherRowNamed(const QString& name, qint64 id) const {
    return nameTaken(m_list, name, id);
}

} // namespace selvenor::cli
