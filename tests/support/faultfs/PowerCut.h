#pragma once

#include <string>
#include <vector>

namespace faultfs {

// What becomes of bytes that never reached the disk.
enum class LostBytes {
    Zeros,    // the file keeps its size and the lost bytes read as zeros
    Truncated // the file is cut back to the size of its last successful sync, holes as zeros
};

struct PowerCutResult {
    std::string error;                // empty when the folder now shows what the disk kept
    std::vector<std::string> changes; // one line per file changed, removed or put back

    bool ok() const { return error.empty(); }
};

// Applies the state file the shim wrote (see StateEvents.h) to `root`, as a power cut after the
// last recorded step would leave it:
// - bytes written and not made durable by a later successful fsync or fdatasync of their file
//   are lost; a failed sync loses the bytes it covered for good, a later successful sync does
//   not bring them back, and only writing them again and syncing makes them durable;
// - an entry made, moved or removed is undone unless its folder was synced successfully
//   afterwards: a created file disappears, a renamed one is back at its old name, and a replaced
//   or removed file is put back (from the copies kept beside the state file).
// Afterwards the state file and the kept copies are removed: what the folder now holds is on
// the disk.
PowerCutResult cutPower(const std::string& root, const std::string& statePath, LostBytes model);

} // namespace faultfs
