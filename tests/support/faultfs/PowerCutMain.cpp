// faultfs-powercut --root FOLDER --state FILE [--truncate]
// Cuts the power under a folder the storage fault shim (libfaultfs.so) watched: applies its state
// file and prints what changed, one line each. Exit 0 when done, 1 on an error, 2 on bad usage.

#include "PowerCut.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    std::string root;
    std::string state;
    faultfs::LostBytes model = faultfs::LostBytes::Zeros;
    bool usable = true;
    for (int i = 1; i < argc && usable; ++i) {
        if (!std::strcmp(argv[i], "--root") && i + 1 < argc)
            root = argv[++i];
        else if (!std::strcmp(argv[i], "--state") && i + 1 < argc)
            state = argv[++i];
        else if (!std::strcmp(argv[i], "--truncate"))
            model = faultfs::LostBytes::Truncated;
        else
            usable = false;
    }
    if (!usable || root.empty() || state.empty()) {
        std::fprintf(stderr, "usage: %s --root FOLDER --state FILE [--truncate]\n", argv[0]);
        return 2;
    }
    const faultfs::PowerCutResult result = faultfs::cutPower(root, state, model);
    for (const std::string& change : result.changes)
        std::printf("%s\n", change.c_str());
    if (!result.ok()) {
        std::fprintf(stderr, "faultfs-powercut: %s\n", result.error.c_str());
        return 1;
    }
    return 0;
}
