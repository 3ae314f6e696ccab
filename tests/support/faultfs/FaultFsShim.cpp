// Loaded with LD_PRELOAD into a program under test. For the files below one folder it fails the
// syncs and writes the rules ask for, and appends to a state file every step that a power cut
// could undo (see StateEvents.h); PowerCut applies that file to the folder. Every other file,
// and every call the rules do not touch, goes straight to the C library.
//
// Environment:
//   FAULTFS_ROOT=/folder            the modelled folder; without it the shim does nothing
//   FAULTFS_STATE=/file             the state file (outside the folder); without it nothing is
//                                   recorded and a power cut has nothing to undo
//   FAULTFS_FAIL_SYNC=rule,...      rule: pattern:N[+][:ERROR], the Nth sync (N+: the Nth and
//                                   every later one) of this process of a file matching pattern
//                                   fails with ERROR (a name such as EIO or ENOSPC, or a number);
//                                   a pattern ending in '/' names folders ("./" the modelled
//                                   folder itself); patterns hold no ':' or ','
//   FAULTFS_SYNC_ERROR=ENOSPC       the error of rules that name none (EIO by default)
//   FAULTFS_DISK_FULL=pattern:N     writes to matching files fail with ENOSPC once this process
//                                   wrote N bytes to them (the write that crosses N is short)
//   FAULTFS_IGNORE=pattern,...      files left out of the power cut (their bytes and entries stay
//                                   as the program left them); faults still apply to them
// A pattern without '/' is matched (fnmatch) against the file's name, one with '/' against its
// path below the modelled folder.

#include "StateEvents.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace faultfs;

// Declared by <fcntl.h> only for programs built with _FORTIFY_SOURCE.
extern "C" {
// These prototypes give the fortified open entry points C linkage here, and give NEXT a
// declaration to take their type from.
int __open_2(const char* path, int flags);
int __open64_2(const char* path, int flags);
int __openat_2(int dirfd, const char* path, int flags);
int __openat64_2(int dirfd, const char* path, int flags);
}

namespace {

// Looks up the next definition of `name` after this library (RTLD_NEXT). If there is none, it
// aborts, since the wrapper would have nothing to forward to.
template <typename Function> Function next(const char* name) {
    void* symbol = dlsym(RTLD_NEXT, name);
    if (!symbol) {
        std::fprintf(stderr, "faultfs: %s not found in the C library\n", name);
        std::abort();
    }
    return reinterpret_cast<Function>(symbol);
}

// The C library's function of the same name as the wrapper it is used in.
#define NEXT(name)                                                                                 \
    (*[] {                                                                                         \
        static const auto f = next<decltype(&::name)>(#name);                                      \
        return f;                                                                                  \
    }())

// Holds one parsed FAULTFS_FAIL_SYNC rule. seen counts the matching syncs of this process and is
// atomic because syncs may come from several threads.
struct SyncRule {
    std::string pattern;
    bool folder = false;
    // nth counts from 1. For example, "x:3+" gives nth 3 with andLater set.
    long nth = 1;
    bool andLater = false;
    int error = EIO;
    std::atomic<long> seen{0};
};

// Holds every setting of the shim. root is canonical, so it compares directly with realpath and
// /proc/self/fd results.
struct Config {
    std::string root; // canonical, without a trailing '/'
    std::string statePath;
    std::string savedFolder;
    // stateFd is atomic because vacate may move it while other threads are recording.
    std::atomic<int> stateFd{-1};
    std::vector<std::unique_ptr<SyncRule>> syncRules;
    std::string diskFullPattern;
    // A value of -1 means no disk-full rule is set.
    long long diskFullAfter = -1;
    // Counts the bytes granted to matching files so far, shared by every thread of the process.
    std::atomic<long long> diskWritten{0};
    std::vector<std::string> ignored;
};

// Set once, before main, when FAULTFS_ROOT names a folder; never freed, so that calls made while
// the program ends still find it.
constinit Config* g = nullptr;

// What the shim knows of an open descriptor, set when it was opened below the folder.
enum : unsigned {
    // Marks a descriptor below the modelled folder. Only such descriptors get faults or records.
    kInside = 1,
    // Marks a descriptor whose changes go to the state file. This covers every folder, and every
    // file that FAULTFS_IGNORE does not match.
    kModelled = 2,
    kFolder = 4,
    // With this flag, writes land at the end of the file, so the recorded offset is the file's
    // size.
    kAppend = 8,
    // Marks a file matched by the FAULTFS_DISK_FULL pattern; its writes draw on the shared byte
    // budget.
    kDiskFullFile = 16,
    // Marks a file opened with O_SYNC or O_DSYNC. Each successful write to it is also recorded as
    // a successful sync.
    kSyncedWrites = 32,
};

// Holds the state of one descriptor number. ino names the file in the records, because its path
// can change through renames.
struct Slot {
    std::atomic<unsigned> flags{0};
    std::atomic<unsigned long long> ino{0};
};

// Descriptors numbered 65536 or higher have no slot. flagsOf gives 0 for them, so they pass
// straight through.
constexpr int kSlots = 1 << 16;
Slot g_slots[kSlots];

unsigned flagsOf(int fd) {
    return fd >= 0 && fd < kSlots ? g_slots[fd].flags.load() : 0;
}

// Exits at once with status 125 without running the program's exit handlers.
[[noreturn]] void badSetting(const char* variable, const std::string& value) {
    std::fprintf(stderr, "faultfs: %s: cannot read \"%s\"\n", variable, value.c_str());
    _exit(125);
}

// Keeps empty parts. "a,,b" gives "a", "" and "b", and "" gives one empty part; callers skip the
// empty ones.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find(separator, start), text.size());
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Accepts the four known names or a positive decimal number. Anything else gives 0, which callers
// treat as unreadable. For example, "28" gives 28 and "EFOO" gives 0.
int errorNumber(const std::string& name) {
    static const struct {
        const char* name;
        int number;
    } known[] = {{"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}, {"EROFS", EROFS}};
    for (const auto& k : known)
        if (name == k.name)
            return k.number;
    char* end = nullptr;
    const long number = std::strtol(name.c_str(), &end, 10);
    return !name.empty() && *end == '\0' && number > 0 ? int(number) : 0;
}

// Gives a non-negative decimal value, or -1 for empty, negative or trailing-text input.
long long count(const std::string& text) {
    char* end = nullptr;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && n >= 0 ? n : -1;
}

// For example, "*.db:2+:ENOSPC" gives pattern "*.db", nth 2, andLater and ENOSPC. "./:1" gives a
// folder rule whose pattern "." matches the modelled folder. A missing N makes count return -1, so
// the rule is refused.
void readSyncRules(const char* text, int defaultError) {
    for (const std::string& item : split(text, ',')) {
        if (item.empty())
            continue;
        const std::vector<std::string> parts = split(item, ':');
        auto rule = std::make_unique<SyncRule>();
        rule->pattern = parts[0];
        std::string nth = parts.size() > 1 ? parts[1] : std::string();
        rule->error = parts.size() > 2 ? errorNumber(parts[2]) : defaultError;
        if (!nth.empty() && nth.back() == '+') {
            rule->andLater = true;
            nth.pop_back();
        }
        rule->nth = long(count(nth));
        if (!rule->pattern.empty() && rule->pattern.back() == '/') {
            rule->folder = true;
            rule->pattern.pop_back();
        }
        // An N of 0, more than three parts, or an unknown error name also stops the program.
        if (parts.size() > 3 || rule->nth < 1 || rule->pattern.empty() || rule->error == 0)
            badSetting("FAULTFS_FAIL_SYNC", item);
        g->syncRules.push_back(std::move(rule));
    }
}

// O_APPEND lets processes sharing the file add whole lines, and O_NOFOLLOW refuses a symbolic link
// at the state path.
void openStateFile() {
    const int fd = NEXT(open)(g->statePath.c_str(),
                              O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "faultfs: %s: %s\n", g->statePath.c_str(), std::strerror(errno));
        _exit(125);
    }
    // Far above the numbers a program picks for itself with dup2.
    const int high = NEXT(fcntl)(fd, F_DUPFD_CLOEXEC, 900);
    if (high >= 0)
        NEXT(close)(fd);
    g->stateFd = high >= 0 ? high : fd;
}

// Runs when the library loads, before main. Without FAULTFS_ROOT, g stays null and every wrapper
// only forwards.
__attribute__((constructor)) void readSettings() {
    const char* root = std::getenv("FAULTFS_ROOT");
    if (!root || !*root)
        return;
    char canonical[PATH_MAX];
    if (!realpath(root, canonical))
        badSetting("FAULTFS_ROOT", root);
    g = new Config;
    g->root = canonical;
    // The whole file system cannot be the modelled folder.
    if (g->root == "/")
        badSetting("FAULTFS_ROOT", root);

    const char* errorName = std::getenv("FAULTFS_SYNC_ERROR");
    const int defaultError = errorName ? errorNumber(errorName) : EIO;
    if (defaultError == 0)
        badSetting("FAULTFS_SYNC_ERROR", errorName);
    if (const char* rules = std::getenv("FAULTFS_FAIL_SYNC"))
        readSyncRules(rules, defaultError);

    if (const char* full = std::getenv("FAULTFS_DISK_FULL"); full && *full) {
        const std::string text = full;
        // The text is split at its last colon. For example, "*.log:4096" gives pattern "*.log" and
        // 4096 bytes. A colon in first place would leave the pattern empty, so it is refused.
        const size_t colon = text.rfind(':');
        if (colon == std::string::npos || colon == 0)
            badSetting("FAULTFS_DISK_FULL", text);
        g->diskFullPattern = text.substr(0, colon);
        g->diskFullAfter = count(text.substr(colon + 1));
        if (g->diskFullAfter < 0)
            badSetting("FAULTFS_DISK_FULL", text);
    }
    if (const char* ignored = std::getenv("FAULTFS_IGNORE"))
        for (const std::string& pattern : split(ignored, ','))
            if (!pattern.empty())
                g->ignored.push_back(pattern);

    if (const char* state = std::getenv("FAULTFS_STATE"); state && *state) {
        g->statePath = state;
        // keepAside stores replaced and removed files in this folder beside the state file.
        g->savedFolder = g->statePath + kSavedSuffix;
        // The state path must be absolute and must not lie below the modelled folder.
        if (g->statePath[0] != '/' || g->statePath.rfind(g->root + "/", 0) == 0)
            badSetting("FAULTFS_STATE (an absolute path outside FAULTFS_ROOT)", state);
        openStateFile();
    }
}

// ---- paths ------------------------------------------------------------------------------------

std::string pathOfDescriptor(int fd) {
    // Reads the /proc/self/fd link. An empty result, when the link cannot be read, counts as
    // outside the folder everywhere.
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t n = readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, size_t(n)) : std::string();
}

// The path below the modelled folder ("." for the folder itself), or nothing when outside.
std::optional<std::string> insidePath(const std::string& canonical) {
    // With root "/tmp/r": "/tmp/r" gives ".", "/tmp/r/a/b" gives "a/b", and "/tmp/rx" gives
    // nothing because the prefix must end in '/'.
    if (canonical == g->root)
        return std::string(".");
    if (canonical.size() > g->root.size() + 1 && canonical.rfind(g->root + "/", 0) == 0)
        return canonical.substr(g->root.size() + 1);
    return std::nullopt;
}

bool matches(const std::string& pattern, const std::string& path) {
    const bool wholePath = pattern.find('/') != std::string::npos;
    const size_t slash = path.rfind('/');
    const std::string subject =
        wholePath || slash == std::string::npos ? path : path.substr(slash + 1);
    return fnmatch(pattern.c_str(), subject.c_str(), 0) == 0;
}

bool isIgnored(const std::string& path) {
    return std::any_of(g->ignored.begin(), g->ignored.end(),
                       [&](const std::string& p) { return matches(p, path); });
}

// A folder entry named by a call: its folder below the modelled one, and its name.
struct Entry {
    bool inside = false;
    std::string folder;
    std::string name;
    std::string absolute;

    // Entries at the top give the bare name, with no "./" in front.
    std::string path() const { return folder == "." ? name : folder + "/" + name; }
};

// Only the parent is resolved with realpath, so the last name need not exist yet (a mkdir or
// rename target), and a symbolic link there is taken as the entry itself. For example, cwd
// "/tmp/r" and "a/b/" give folder "a" and name "b". An empty name, ".", ".." or an unresolvable
// parent leave inside false.
Entry entryOf(int dirfd, const char* path) {
    Entry entry;
    if (!path || !*path)
        return entry;
    std::string full = path;
    if (full[0] != '/') {
        std::string base;
        if (dirfd == AT_FDCWD) {
            char cwd[PATH_MAX];
            // If getcwd fails, the base is empty and the entry counts as outside.
            base = getcwd(cwd, sizeof cwd) ? cwd : "";
        } else {
            base = pathOfDescriptor(dirfd);
        }
        if (base.empty())
            return entry;
        full = base + "/" + full;
    }
    while (full.size() > 1 && full.back() == '/')
        full.pop_back();
    const size_t slash = full.rfind('/');
    entry.name = full.substr(slash + 1);
    if (entry.name.empty() || entry.name == "." || entry.name == "..")
        return entry;
    char parent[PATH_MAX];
    if (!realpath(slash == 0 ? "/" : full.substr(0, slash).c_str(), parent))
        return entry;
    const std::optional<std::string> folder = insidePath(parent);
    if (!folder)
        return entry;
    entry.inside = true;
    entry.folder = *folder;
    entry.absolute = std::string(parent) + "/" + entry.name;
    return entry;
}

// ---- the state file ---------------------------------------------------------------------------

std::string escaped(const std::string& name) {
    // Percent-encodes '%', tab, newline and carriage return so that names cannot break the
    // tab-separated lines. For example, "a\tb" gives "a%09b" and "50%" gives "50%25".
    std::string out;
    for (const char c : name) {
        if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", unsigned(static_cast<unsigned char>(c)));
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

// Appends one line; one write with O_APPEND, so processes that share the file never mix lines.
void record(char type, const std::vector<std::string>& fields) {
    const int fd = g ? g->stateFd.load() : -1;
    if (fd < 0)
        return;
    std::string line(1, type);
    for (const std::string& field : fields)
        line += "\t" + field;
    line += "\n";
    // errno is restored so that the program sees it as the wrapped call left it.
    const int saved = errno;
    // A failed or short write ends the process with 125, so the state file is never left with a
    // line missing.
    if (NEXT(write)(fd, line.data(), line.size()) != ssize_t(line.size())) {
        std::fprintf(stderr, "faultfs: %s: %s\n", g->statePath.c_str(), std::strerror(errno));
        _exit(125);
    }
    errno = saved;
}

std::string number(unsigned long long n) {
    return std::to_string(n);
}

// Keeps a file about to be replaced or removed beside the state file, so a power cut can put it
// back: a hard link, or a copy where no link can be made.
void keepAside(int dirfd, const char* path, unsigned long long ino) {
    if (g->stateFd < 0)
        return;
    if (NEXT(mkdir)(g->savedFolder.c_str(), 0700) != 0 && errno != EEXIST)
        return;
    const std::string target = g->savedFolder + "/" + number(ino);
    if (NEXT(linkat)(dirfd, path, AT_FDCWD, target.c_str(), 0) == 0 || errno == EEXIST)
        return;
    const int in = NEXT(openat)(dirfd, path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
    const int out =
        NEXT(open)(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    char buffer[65536];
    ssize_t n = 0;
    // Copying stops at end of file, at a read error, or at once when either open failed.
    while (in >= 0 && out >= 0 && (n = read(in, buffer, sizeof buffer)) > 0)
        NEXT(write)(out, buffer, size_t(n));
    for (const int fd : {in, out})
        if (fd >= 0)
            NEXT(close)(fd);
}

// ---- descriptors ------------------------------------------------------------------------------

void forget(int fd) {
    if (fd >= 0 && fd < kSlots)
        g_slots[fd].flags = 0;
}

// Copies both the inode and the flags. A source without a slot clears the target, so the new
// number carries nothing from before.
void copySlot(int from, int to) {
    if (to < 0 || to >= kSlots)
        return;
    if (from < 0 || from >= kSlots) {
        forget(to);
        return;
    }
    g_slots[to].ino = g_slots[from].ino.load();
    g_slots[to].flags = g_slots[from].flags.load();
}

// Follows what fcntl changes of a descriptor the shim knows: copies and the append flag.
template <typename Call> int tracedControl(int fd, int command, void* argument, Call call) {
    const int result = call();
    if (result < 0)
        return result;
    if (command == F_DUPFD || command == F_DUPFD_CLOEXEC) {
        copySlot(fd, result);
    } else if (command == F_SETFL && (flagsOf(fd) & kInside)) {
        // The int argument of F_SETFL arrives as a pointer-sized value and is cast back to test
        // O_APPEND.
        const bool append = reinterpret_cast<intptr_t>(argument) & O_APPEND;
        g_slots[fd].flags = append ? flagsOf(fd) | kAppend : flagsOf(fd) & ~kAppend;
    }
    return result;
}

// Moves the state file's descriptor away from a number the program is about to take over.
void vacate(int fd) {
    if (!g || fd != g->stateFd || fd < 0)
        return;
    const int moved = NEXT(fcntl)(fd, F_DUPFD_CLOEXEC, fd + 1);
    if (moved < 0) {
        std::fprintf(stderr, "faultfs: %s: %s\n", g->statePath.c_str(), std::strerror(errno));
        _exit(125);
    }
    g->stateFd = moved;
    NEXT(close)(fd);
}

// Records what an open is about to do. This is measured before the call, because afterwards a
// truncated file's old size, and whether the file existed, are gone.
struct OpenIntent {
    bool creating = false;
    bool truncating = false;
    long long sizeBefore = 0;
};

OpenIntent intentOf(int dirfd, const char* path, int flags) {
    OpenIntent intent;
    // O_TMPFILE includes other flag bits, so it is compared as a whole. Opens without O_CREAT or
    // O_TRUNC neither create nor truncate.
    if (!g || (flags & O_TMPFILE) == O_TMPFILE || !(flags & (O_CREAT | O_TRUNC)))
        return intent;
    const int saved = errno;
    struct stat st {};
    if (fstatat(dirfd, path, &st, 0) == 0) {
        // Only a regular file that held bytes counts as truncated. For example, an empty file
        // opened with O_TRUNC gives no record.
        intent.truncating = (flags & O_TRUNC) && S_ISREG(st.st_mode) && st.st_size > 0;
        intent.sizeBefore = st.st_size;
    } else {
        // Only ENOENT counts as creating; another stat error, such as EACCES, counts as neither.
        intent.creating = (flags & O_CREAT) && errno == ENOENT;
    }
    errno = saved;
    return intent;
}

// Runs after every wrapped open, including failed ones, which it ignores. The slot is cleared
// first so that a reused number opened outside the folder keeps no old flags.
void opened(int fd, int flags, const OpenIntent& intent) {
    if (!g || fd < 0 || fd >= kSlots)
        return;
    const int saved = errno;
    forget(fd);
    struct stat st {};
    const std::optional<std::string> path = insidePath(pathOfDescriptor(fd));
    if (path && fstat(fd, &st) == 0) {
        const bool folder = S_ISDIR(st.st_mode);
        unsigned f = kInside;
        if (folder)
            f |= kFolder | kModelled;
        else if (!isIgnored(*path))
            f |= kModelled;
        if (flags & O_APPEND)
            f |= kAppend;
        if (flags & (O_SYNC | O_DSYNC))
            f |= kSyncedWrites;
        // Folders never count against the disk-full budget.
        if (!folder && g->diskFullAfter >= 0 && matches(g->diskFullPattern, *path))
            f |= kDiskFullFile;
        g_slots[fd].ino = st.st_ino;
        g_slots[fd].flags = f;
        if ((f & kModelled) && intent.creating) {
            const size_t slash = path->rfind('/');
            const bool top = slash == std::string::npos;
            // For example, path "a/b.db" is recorded as folder "a" and name "b.db", and "b.db" as
            // folder "." and name "b.db".
            record(kCreate, {top ? "." : escaped(path->substr(0, slash)),
                             escaped(top ? *path : path->substr(slash + 1)), number(st.st_ino),
                             std::string(1, kKindFile)});
        }
        if ((f & kModelled) && intent.truncating)
            record(kTruncate, {number(st.st_ino), "0", number(intent.sizeBefore)});
    }
    errno = saved;
}

template <typename Call> int tracedOpen(int dirfd, const char* path, int flags, Call call) {
    const OpenIntent intent = intentOf(dirfd, path, flags);
    const int fd = call();
    opened(fd, flags, intent);
    return fd;
}

// ---- writes -----------------------------------------------------------------------------------

// Takes up to `wanted` bytes of the disk's room; false when the disk is full.
bool takeRoom(size_t wanted, size_t& granted) {
    long long used = g->diskWritten.load();
    do {
        const long long room = g->diskFullAfter - used;
        if (room <= 0 && wanted > 0)
            return false;
        granted = size_t(std::min<long long>(room, (long long)wanted));
    } while (!g->diskWritten.compare_exchange_weak(used, used + (long long)granted));
    return true;
}

// Returns the granted bytes that were not written, so failed or short writes do not use up room.
void giveRoomBack(size_t bytes) {
    g->diskWritten -= (long long)bytes;
}

long long sizeOf(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 ? st.st_size : 0;
}

constexpr long long kAtPosition = -1; // a write at the descriptor's position

// Records the bytes before they are written: a process killed in between leaves them counted as
// lost, never as durable.
template <typename Call> ssize_t tracedWrite(int fd, size_t length, long long at, Call call) {
    const unsigned flags = flagsOf(fd);
    if (!(flags & kInside))
        return call(length);
    size_t allowed = length;
    if ((flags & kDiskFullFile) && !takeRoom(length, allowed)) {
        errno = ENOSPC;
        return -1;
    }
    if ((flags & kModelled) && allowed > 0) {
        const int saved = errno;
        const long long size = sizeOf(fd);
        // With append, the offset is the current size; with pwrite, it is the given offset;
        // otherwise it is the position from lseek. For example, appending 10 bytes to a 40-byte
        // file records offset 40, length 10 and size 40.
        const long long offset = (flags & kAppend)   ? size
                                 : at != kAtPosition ? at
                                                     : lseek(fd, 0, SEEK_CUR);
        record(kWrite, {number(g_slots[fd].ino), number(offset), number(allowed), number(size)});
        errno = saved;
    }
    const ssize_t written = call(allowed);
    if (flags & kDiskFullFile)
        giveRoomBack(allowed - size_t(std::max<ssize_t>(written, 0)));
    // A successful O_SYNC or O_DSYNC write also gets a sync record with the new size.
    if (written > 0 && (flags & kSyncedWrites) && (flags & kModelled))
        record(kFileSync, {number(g_slots[fd].ino), kSyncOk, number(sizeOf(fd))});
    return written;
}

// ---- syncs ------------------------------------------------------------------------------------

int injectedSyncError(const std::string& path, bool folder) {
    for (const auto& rule : g->syncRules) {
        if (rule->folder != folder || !matches(rule->pattern, path))
            continue;
        const long nth = ++rule->seen;
        if (nth == rule->nth || (rule->andLater && nth > rule->nth))
            return rule->error;
    }
    return 0;
}

template <typename Call> int tracedSync(int fd, Call call) {
    const unsigned flags = flagsOf(fd);
    if (!(flags & kInside))
        return call();
    const std::optional<std::string> path = insidePath(pathOfDescriptor(fd));
    const int injected = path ? injectedSyncError(*path, flags & kFolder) : 0;
    // An injected error skips the real sync entirely.
    const int result = injected ? -1 : call();
    // errno is taken here, before the sizeOf call in the record runs fstat, which could change it.
    const int error = injected ? injected : errno;
    if (flags & kFolder) {
        if (path)
            record(kFolderSync, {escaped(*path), result == 0 ? kSyncOk : kSyncFailed});
    } else if (flags & kModelled) {
        record(kFileSync,
               {number(g_slots[fd].ino), result == 0 ? kSyncOk : kSyncFailed, number(sizeOf(fd))});
    }
    errno = error;
    return result;
}

// ---- entries ----------------------------------------------------------------------------------

bool modelledEntry(const Entry& e) {
    return e.inside && !isIgnored(e.path());
}

// RENAME_EXCHANGE passes through unrecorded. After a successful rename: if both ends are inside, a
// rename record is written with the replaced inode, or 0. If only the target is inside, the rename
// is recorded as a creation. If only the source is inside and is a regular file, it is kept aside
// and recorded as removed.
template <typename Call>
int tracedRename(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                 unsigned flags, Call call) {
    if (!g || (flags & RENAME_EXCHANGE))
        return call();
    const Entry from = entryOf(olddirfd, oldpath);
    const Entry to = entryOf(newdirfd, newpath);
    if (!modelledEntry(from) && !modelledEntry(to))
        return call();
    struct stat source {
    }, replaced{};
    const int saved = errno;
    // With AT_SYMLINK_NOFOLLOW, a symbolic link is examined as itself.
    const bool haveSource = fstatat(olddirfd, oldpath, &source, AT_SYMLINK_NOFOLLOW) == 0;
    const bool replacing = to.inside && !(flags & RENAME_NOREPLACE) &&
                           lstat(to.absolute.c_str(), &replaced) == 0 &&
                           S_ISREG(replaced.st_mode) && replaced.st_ino != source.st_ino;
    if (replacing)
        keepAside(AT_FDCWD, to.absolute.c_str(), replaced.st_ino);
    errno = saved;
    const int result = call();
    // A failed rename, or a source that could not be examined, leaves no record.
    if (result != 0 || !haveSource)
        return result;
    const int after = errno;
    const std::string kind(1, S_ISDIR(source.st_mode) ? kKindFolder : kKindFile);
    if (from.inside && to.inside) {
        record(kRename,
               {escaped(from.folder), escaped(from.name), escaped(to.folder), escaped(to.name),
                number(source.st_ino), number(replacing ? replaced.st_ino : 0)});
    } else if (to.inside) {
        record(kCreate, {escaped(to.folder), escaped(to.name), number(source.st_ino), kind});
    } else if (S_ISREG(source.st_mode)) {
        keepAside(newdirfd, newpath, source.st_ino);
        record(kUnlink, {escaped(from.folder), escaped(from.name), number(source.st_ino)});
    }
    errno = after;
    return result;
}

// Removals with AT_REMOVEDIR pass through. Only modelled regular files are kept aside, before the
// call, and recorded after a successful unlink.
template <typename Call> int tracedUnlink(int dirfd, const char* path, int flags, Call call) {
    if (!g || (flags & AT_REMOVEDIR))
        return call();
    const Entry entry = entryOf(dirfd, path);
    struct stat st {};
    const int saved = errno;
    const bool kept =
        modelledEntry(entry) && lstat(entry.absolute.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (kept)
        keepAside(AT_FDCWD, entry.absolute.c_str(), st.st_ino);
    errno = saved;
    const int result = call();
    if (result == 0 && kept)
        record(kUnlink, {escaped(entry.folder), escaped(entry.name), number(st.st_ino)});
    return result;
}

// After a call that made the entry (mkdir, link): records it.
void made(const Entry& entry) {
    if (!modelledEntry(entry))
        return;
    const int saved = errno;
    struct stat st {};
    if (lstat(entry.absolute.c_str(), &st) == 0)
        record(kCreate, {escaped(entry.folder), escaped(entry.name), number(st.st_ino),
                         std::string(1, S_ISDIR(st.st_mode) ? kKindFolder : kKindFile)});
    errno = saved;
}

// The record is written before the call, whatever its result. A negative length is recorded as 0,
// together with the size before.
void tracedTruncate(int fd, long long length) {
    const unsigned flags = flagsOf(fd);
    if ((flags & kModelled) && !(flags & kFolder))
        record(kTruncate, {number(g_slots[fd].ino),
                           number((unsigned long long)std::max(0LL, length)), number(sizeOf(fd))});
}

// The mode is read only when O_CREAT or O_TMPFILE says the caller passed one; otherwise it is 0.
mode_t modeArgument(int flags, va_list arguments) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

} // namespace

extern "C" {

// Each open variant forwards to the C library through tracedOpen with the mode it was given.
int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return tracedOpen(AT_FDCWD, path, flags, [&] { return NEXT(open)(path, flags, mode); });
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return tracedOpen(AT_FDCWD, path, flags, [&] { return NEXT(open64)(path, flags, mode); });
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return tracedOpen(dirfd, path, flags, [&] { return NEXT(openat)(dirfd, path, flags, mode); });
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return tracedOpen(dirfd, path, flags, [&] { return NEXT(openat64)(dirfd, path, flags, mode); });
}

// The checked forms a program built with _FORTIFY_SOURCE calls.
int __open_2(const char* path, int flags) {
    return tracedOpen(AT_FDCWD, path, flags, [&] { return NEXT(__open_2)(path, flags); });
}

int __open64_2(const char* path, int flags) {
    return tracedOpen(AT_FDCWD, path, flags, [&] { return NEXT(__open64_2)(path, flags); });
}

int __openat_2(int dirfd, const char* path, int flags) {
    return tracedOpen(dirfd, path, flags, [&] { return NEXT(__openat_2)(dirfd, path, flags); });
}

int __openat64_2(int dirfd, const char* path, int flags) {
    return tracedOpen(dirfd, path, flags, [&] { return NEXT(__openat64_2)(dirfd, path, flags); });
}

// creat is given the flags it implies, so that intentOf sees its creating and truncating.
int creat(const char* path, mode_t mode) {
    const int flags = O_CREAT | O_WRONLY | O_TRUNC;
    return tracedOpen(AT_FDCWD, path, flags, [&] { return NEXT(creat)(path, mode); });
}

int creat64(const char* path, mode_t mode) {
    const int flags = O_CREAT | O_WRONLY | O_TRUNC;
    return tracedOpen(AT_FDCWD, path, flags, [&] { return NEXT(creat64)(path, mode); });
}

int close(int fd) {
    if (g && fd >= 0 && fd == g->stateFd)
        return 0; // a program closing every descriptor keeps the shim's own
    // The slot is cleared before the real close. Once closed, the number can go to another
    // thread's open, whose new slot must not be wiped.
    forget(fd);
    return NEXT(close)(fd);
}

int dup(int fd) {
    const int copy = NEXT(dup)(fd);
    if (copy >= 0)
        copySlot(fd, copy);
    return copy;
}

int dup2(int fd, int target) {
    // vacate runs first, so a dup2 onto the shim's own number does not close the state file.
    vacate(target);
    const int copy = NEXT(dup2)(fd, target);
    // dup2 of a descriptor onto itself returns it unchanged, and its slot is already right.
    if (copy >= 0 && copy != fd)
        copySlot(fd, copy);
    return copy;
}

int dup3(int fd, int target, int flags) {
    vacate(target);
    const int copy = NEXT(dup3)(fd, target, flags);
    if (copy >= 0)
        copySlot(fd, copy);
    return copy;
}

// Every command's argument is an int or a pointer; glibc passes it on to the kernel as a pointer.
int fcntl(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return tracedControl(fd, command, argument, [&] { return NEXT(fcntl)(fd, command, argument); });
}

int fcntl64(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return tracedControl(fd, command, argument,
                         [&] { return NEXT(fcntl64)(fd, command, argument); });
}

ssize_t write(int fd, const void* data, size_t length) {
    return tracedWrite(fd, length, kAtPosition, [&](size_t n) { return NEXT(write)(fd, data, n); });
}

ssize_t pwrite(int fd, const void* data, size_t length, off_t offset) {
    return tracedWrite(fd, length, offset,
                       [&](size_t n) { return NEXT(pwrite)(fd, data, n, offset); });
}

ssize_t pwrite64(int fd, const void* data, size_t length, off64_t offset) {
    return tracedWrite(fd, length, offset,
                       [&](size_t n) { return NEXT(pwrite64)(fd, data, n, offset); });
}

// The total is the sum of the part lengths. When the disk-full budget shortens the write, a
// shorter vector covers only the first n bytes. For example, parts of 5, 5 and 5 with n 7 become 5
// and 2.
ssize_t writev(int fd, const struct iovec* parts, int count) {
    size_t total = 0;
    for (int i = 0; i < count; ++i)
        total += parts[i].iov_len;
    return tracedWrite(fd, total, kAtPosition, [&](size_t n) {
        if (n == total)
            return NEXT(writev)(fd, parts, count);
        std::vector<iovec> shorter; // the disk filled up inside this write
        for (int i = 0; i < count && n > 0; ++i) {
            shorter.push_back({parts[i].iov_base, std::min(n, parts[i].iov_len)});
            n -= shorter.back().iov_len;
        }
        return NEXT(writev)(fd, shorter.data(), int(shorter.size()));
    });
}

ssize_t sendfile(int out, int in, off_t* offset, size_t count) {
    // The offset pointer belongs to the input file, so the write is recorded at the output's
    // position.
    return tracedWrite(out, count, kAtPosition,
                       [&](size_t n) { return NEXT(sendfile)(out, in, offset, n); });
}

ssize_t copy_file_range(int in, off64_t* inOffset, int out, off64_t* outOffset, size_t length,
                        unsigned int flags) {
    // The output offset is used when given; otherwise the write is recorded at the output's
    // position.
    return tracedWrite(out, length, outOffset ? *outOffset : kAtPosition, [&](size_t n) {
        return NEXT(copy_file_range)(in, inOffset, out, outOffset, n, flags);
    });
}

int fsync(int fd) {
    return tracedSync(fd, [&] { return NEXT(fsync)(fd); });
}

int fdatasync(int fd) {
    return tracedSync(fd, [&] { return NEXT(fdatasync)(fd); });
}

int ftruncate(int fd, off_t length) {
    tracedTruncate(fd, length);
    return NEXT(ftruncate)(fd, length);
}

int ftruncate64(int fd, off64_t length) {
    tracedTruncate(fd, length);
    return NEXT(ftruncate64)(fd, length);
}

int rename(const char* from, const char* to) {
    return tracedRename(AT_FDCWD, from, AT_FDCWD, to, 0, [&] { return NEXT(rename)(from, to); });
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    return tracedRename(fromDir, from, toDir, to, 0,
                        [&] { return NEXT(renameat)(fromDir, from, toDir, to); });
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    return tracedRename(fromDir, from, toDir, to, flags,
                        [&] { return NEXT(renameat2)(fromDir, from, toDir, to, flags); });
}

int unlink(const char* path) {
    return tracedUnlink(AT_FDCWD, path, 0, [&] { return NEXT(unlink)(path); });
}

int unlinkat(int dirfd, const char* path, int flags) {
    return tracedUnlink(dirfd, path, flags, [&] { return NEXT(unlinkat)(dirfd, path, flags); });
}

// Only a successful mkdir is recorded, as a folder entry.
int mkdir(const char* path, mode_t mode) {
    const int result = NEXT(mkdir)(path, mode);
    if (g && result == 0)
        made(entryOf(AT_FDCWD, path));
    return result;
}

int mkdirat(int dirfd, const char* path, mode_t mode) {
    const int result = NEXT(mkdirat)(dirfd, path, mode);
    if (g && result == 0)
        made(entryOf(dirfd, path));
    return result;
}

int link(const char* from, const char* to) {
    // A new link is recorded as a created entry that shares the existing file's inode.
    const int result = NEXT(link)(from, to);
    if (g && result == 0)
        made(entryOf(AT_FDCWD, to));
    return result;
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    const int result = NEXT(linkat)(fromDir, from, toDir, to, flags);
    if (g && result == 0)
        made(entryOf(toDir, to));
    return result;
}

} // extern "C"
