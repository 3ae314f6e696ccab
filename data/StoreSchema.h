#pragma once

#include <QStringList>

namespace selvenor {

class DataFolder;

// Creates whatever of Data.mdb, Log.mdb and Settings.ini is missing in the folder, with every
// table, and touches nothing that exists (a link included: it is not followed). Each file is
// made through the data folder's file layer with the folder's mode (0660 in a folder shared by
// a group, 0600 elsewhere), whatever the umask. Returns the names of the files it created.
// Throws DatabaseError or FileError when a file cannot be created.
QStringList createMissingStores(const DataFolder& folder);

// The statements that create the tables of each store (used by createMissingStores and tests).
QStringList dataStoreSchema();
QStringList logStoreSchema();

} // namespace selvenor
