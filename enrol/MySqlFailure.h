#pragma once

#include "data/Settings.h"

#include <QString>

class QSqlError;

namespace selvenor {

// What went wrong with the personnel database, in the operator's words: the setting of
// Settings.ini that is empty or that the server refused ("[Login] Server boş", "[MySql] User
// 'x' ve Password"), followed by MySQL's error number. `port` is the port the connection used.
// The driver's own text, which is English, is given only for an error this does not know.
QString mySqlFailureDetail(const MySqlSettings& settings, int port, const QSqlError& error);

} // namespace selvenor
