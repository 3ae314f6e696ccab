#pragma once

namespace selvenor {

// Raises this process's soft limit of open files to its hard limit, for a program that holds
// many connections or files at once (systemd and most shells start programs with 1024). Does
// nothing when the limit cannot be read or raised.
void raiseOpenFileLimit();

} // namespace selvenor
