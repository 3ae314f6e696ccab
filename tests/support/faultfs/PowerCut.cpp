/*
 * Simulates a power cut on a folder tree by replaying a state file of recorded steps and then
 * undoing whatever those steps left undurable. cutPower canonicalises the root and hands it to
 * PowerCut::run, which runs three stages in order: readState feeds each line to Replay,
 * undoEntries puts back names whose folder was never synced, and dropBytes cuts or zeroes file
 * bytes that were never synced. Replay and the result are shared between these stages. Files that
 * must be restored are first linked into a folder beside the state file, so later removals cannot
 * destroy them.
 */
#include "PowerCut.h"

#include "StateEvents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace faultfs {

namespace {

using Ino = unsigned long long;

// Disjoint byte ranges [begin, end) of one file.
class ByteRanges {
public:
    // Merges the new range with any range it overlaps or touches, so the ranges stay disjoint.
    // Example: with [0,10) and [20,30), add(10,20) absorbs both into [0,30).
    void add(long long begin, long long end) {
        if (begin >= end)
            return;
        remove(begin, end);
        auto after = m_ranges.lower_bound(begin);
        if (after != m_ranges.begin() && std::prev(after)->second == begin) {
            begin = std::prev(after)->first;
            m_ranges.erase(std::prev(after));
        }
        after = m_ranges.find(end);
        if (after != m_ranges.end()) {
            end = after->second;
            m_ranges.erase(after);
        }
        m_ranges[begin] = end;
    }

    // Rebuilds the map and splits any range the cut only partly covers. Example: [0,30) minus
    // [10,20) leaves [0,10) and [20,30).
    void remove(long long begin, long long end) {
        std::map<long long, long long> kept;
        for (const auto& [b, e] : m_ranges) {
            if (e <= begin || b >= end) {
                kept[b] = e;
                continue;
            }
            if (b < begin)
                kept[b] = begin;
            if (e > end)
                kept[end] = e;
        }
        m_ranges.swap(kept);
    }

    void add(const ByteRanges& other) {
        for (const auto& [b, e] : other.m_ranges)
            add(b, e);
    }

    void clear() { m_ranges.clear(); }
    const std::map<long long, long long>& ranges() const { return m_ranges; }

private:
    std::map<long long, long long> m_ranges;
};

// size is the file's length after the replayed steps; durableSize is the length a power cut is
// modelled to keep.
struct FileState {
    long long size = 0;
    long long durableSize = 0;
    ByteRanges unsynced; // written since the last sync
    ByteRanges dropped;  // covered by a failed sync and not written again since
};

struct PlannedEntry {
    std::string folder;
    std::string name;
    // Hmm — rather: Comparing this inode with what the name holds now decides whether the name is
    // removed, put back, or left alone.
    Ino durable = 0; // what the name held at its folder's last successful sync; 0: nothing

    // "." stands for the root itself; its depth is 0, "a" has depth 1 and "a/b" has depth 2.
    std::string path() const { return folder == "." ? name : folder + "/" + name; }
    size_t depth() const {
        return folder == "." ? 0 : size_t(std::count(folder.begin(), folder.end(), '/')) + 1;
    }
};

// Decodes %XX hex escapes, so names and folders may hold tabs or other bytes. A bad escape throws
// from stoi, and apply reports that as an unreadable step.
std::string unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// An empty line yields one empty field, which apply rejects through its length check on f[0].
std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

// Replays the state file's steps into what the disk holds at their end.
class Replay {
public:
    std::map<Ino, FileState> files;
    std::map<std::string, std::map<std::string, Ino>> undurableEntries; // folder -> name -> durable

    // False, with the reason, for a line this replay cannot read.
    bool apply(const std::string& line, std::string& error) {
        const std::vector<std::string> f = fieldsOf(line);
        static const std::map<char, size_t> fieldCounts{
            {kWrite, 5},  {kTruncate, 4}, {kFileSync, 4}, {kFolderSync, 3},
            {kCreate, 5}, {kUnlink, 4},   {kRename, 7}};
        // The size check on f[0] keeps an empty first field from being indexed.
        const auto expected = f[0].size() == 1 ? fieldCounts.find(f[0][0]) : fieldCounts.end();
        if (expected == fieldCounts.end() || f.size() != expected->second) {
            error = "unreadable step \"" + line + "\"";
            return false;
        }
        try {
            step(f);
        } catch (const std::exception&) {
            error = "unreadable step \"" + line + "\"";
            return false;
        }
        return true;
    }

private:
    // stoll throws on empty or non-numeric text. Trailing characters and negative values are also
    // rejected, so apply catches them as unreadable steps.
    static long long n(const std::string& text) {
        size_t used = 0;
        const long long value = std::stoll(text, &used);
        if (used != text.size() || value < 0)
            throw std::invalid_argument(text);
        return value;
    }

    // The first step naming an inode sets both sizes to the size recorded before that step, so
    // earlier history counts as durable.
    FileState& file(Ino ino, long long sizeBefore) {
        auto [it, isNew] = files.try_emplace(ino);
        if (isNew)
            it->second.size = it->second.durableSize = sizeBefore;
        return it->second;
    }

    // Remembers what a name held before its first change since its folder was last synced.
    void changed(const std::string& folder, const std::string& name, Ino before) {
        // try_emplace keeps the first value. Example: create then unlink of one name records 0, so
        // after the cut the name is absent.
        undurableEntries[unescaped(folder)].try_emplace(unescaped(name), before);
    }

    void step(const std::vector<std::string>& f) {
        switch (f[0][0]) {
        case kWrite: {
            // Fields: inode, offset, length, size before. Rewriting a range means it is no longer
            // the output of a failed sync, so it leaves dropped and joins unsynced.
            FileState& s = file(n(f[1]), n(f[4]));
            const long long begin = n(f[2]);
            const long long end = begin + n(f[3]);
            s.dropped.remove(begin, end);
            s.unsynced.add(begin, end);
            s.size = std::max(s.size, end);
            break;
        }
        case kTruncate: {
            // Bytes past the new size stop being tracked. The durable size can shrink here but
            // never grows.
            FileState& s = file(n(f[1]), n(f[3]));
            const long long size = n(f[2]);
            s.unsynced.remove(size, LLONG_MAX);
            s.dropped.remove(size, LLONG_MAX);
            s.durableSize = std::min(s.durableSize, size);
            s.size = size;
            break;
        }
        case kFileSync: {
            FileState& s = file(n(f[1]), n(f[3]));
            // A successful sync makes the recorded size durable. A failed one moves unsynced
            // ranges into dropped, so they are lost at the cut even if a later sync succeeds.
            if (f[2] == kSyncOk) {
                s.size = n(f[3]);
                s.durableSize = s.size;
            } else {
                s.dropped.add(s.unsynced);
            }
            s.unsynced.clear();
            break;
        }
        case kFolderSync:
            // Only that folder's own entries become durable; entries of its subfolders keep their
            // records.
            if (f[2] == kSyncOk)
                undurableEntries.erase(unescaped(f[1]));
            break;
        case kCreate:
            changed(f[1], f[2], 0);
            break;
        case kUnlink:
            changed(f[1], f[2], n(f[3]));
            break;
        case kRename:
            // The source name and the target name each remember the inode they held before the
            // rename.
            changed(f[1], f[2], n(f[5]));
            changed(f[3], f[4], n(f[6]));
            break;
        }
    }
};

struct Inode {
    Ino ino = 0;
    bool isFolder = false;
    bool exists = false;
};

// lstat does not follow symlinks. A failed lstat yields exists == false and ino 0.
Inode inodeAt(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    return {Ino(st.st_ino), S_ISDIR(st.st_mode), true};
}

// Where each regular file of the folder is now, by inode.
std::map<Ino, fs::path> filesByInode(const fs::path& root) {
    std::map<Ino, fs::path> found;
    std::error_code error;
    // Iteration stops at the first error and returns what it found so far. For hard links,
    // try_emplace keeps the first path met.
    for (auto it = fs::recursive_directory_iterator(root, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const Inode inode = inodeAt(it->path());
        if (inode.exists && !inode.isFolder && it->is_regular_file(error))
            found.try_emplace(inode.ino, it->path());
    }
    return found;
}

// A hard link where the folders share a file system, a copy elsewhere.
bool linkOrCopy(const fs::path& from, const fs::path& to, std::error_code& error) {
    // If link fails, for example across file systems, the file is copied instead.
    if (::link(from.c_str(), to.c_str()) == 0)
        return true;
    return fs::copy_file(from, to, error);
}

class PowerCut {
public:
    PowerCut(const fs::path& root, const fs::path& statePath, LostBytes model)
        : m_root(root)
        , m_state(statePath)
        , m_saved(statePath.string() + kSavedSuffix)
        , m_model(model) {}

    PowerCutResult run() {
        // Each stage stops the run on failure and leaves m_result.error set. The saved copies and
        // the state file then stay in place.
        if (!readState() || !undoEntries() || !dropBytes())
            return m_result;
        std::error_code ignored;
        // Kept copies and the state file are removed only once every stage has succeeded.
        fs::remove_all(m_saved, ignored);
        if (fs::exists(m_state) && !fs::remove(m_state, ignored))
            m_result.error = m_state.string() + ": cannot be removed";
        return m_result;
    }

private:
    bool fail(const std::string& error) {
        m_result.error = error;
        return false;
    }

    bool readState() {
        std::ifstream in(m_state);
        if (!in)
            return !fs::exists(m_state) || fail(m_state.string() + ": cannot be read");
        std::string line;
        std::string error;
        while (std::getline(in, line))
            if (!m_replay.apply(line, error))
                return fail(m_state.string() + ": " + error);
        return true;
    }

    std::vector<PlannedEntry> plannedEntries() const {
        std::vector<PlannedEntry> planned;
        for (const auto& [folder, names] : m_replay.undurableEntries)
            for (const auto& [name, durable] : names)
                planned.push_back({folder, name, durable});
        // Stable sort by depth makes parents come before their children. undoEntries relies on
        // this to skip entries under a folder it has just removed.
        std::stable_sort(
            planned.begin(), planned.end(),
            [](const PlannedEntry& a, const PlannedEntry& b) { return a.depth() < b.depth(); });
        return planned;
    }

    fs::path keptCopy(Ino ino) const { return m_saved / std::to_string(ino); }

    // Links every file an entry must be put back to beside the state file, before anything moves.
    bool keepFilesToPutBack(const std::vector<PlannedEntry>& planned) {
        const std::map<Ino, fs::path> now = filesByInode(m_root);
        std::error_code error;
        for (const PlannedEntry& entry : planned) {
            // Each inode is kept once, named by its number. An inode that is no longer found under
            // the root cannot be restored, so the run fails before anything on disk changes.
            if (entry.durable == 0 || fs::exists(keptCopy(entry.durable), error))
                continue;
            const auto where = now.find(entry.durable);
            if (where == now.end())
                return fail(entry.path() + ": nothing kept to put back (a folder moved or removed "
                                           "is not modelled)");
            fs::create_directories(m_saved, error);
            if (!linkOrCopy(where->second, keptCopy(entry.durable), error))
                return fail(where->second.string() + ": cannot be kept: " + error.message());
        }
        return true;
    }

    bool undoEntries() {
        const std::vector<PlannedEntry> planned = plannedEntries();
        if (!keepFilesToPutBack(planned))
            return false;
        std::vector<std::string> gone; // folders whose entry the power cut takes away
        const auto isGone = [&](const std::string& folder) {
            return std::any_of(gone.begin(), gone.end(), [&](const std::string& g) {
                return folder == g || folder.rfind(g + "/", 0) == 0;
            });
        };
        std::error_code error;
        for (const PlannedEntry& entry : planned) {
            if (isGone(entry.folder))
                continue;
            const fs::path target = m_root / entry.path();
            const Inode now = inodeAt(target);
            // A name holding a different inode than at the last folder sync, or anything at all
            // when that was 0, is removed recursively. remove_all reports errors as uintmax_t(-1).
            if (now.exists && now.ino != entry.durable) {
                if (fs::remove_all(target, error) == static_cast<std::uintmax_t>(-1))
                    return fail(target.string() + ": cannot be removed: " + error.message());
                if (now.isFolder)
                    gone.push_back(entry.path());
                m_result.changes.push_back(entry.path() + ": removed");
            }
            // After a removal, now still holds the old inode, so this branch also puts back names
            // that were just cleared.
            if (entry.durable != 0 && (!now.exists || now.ino != entry.durable)) {
                if (!linkOrCopy(keptCopy(entry.durable), target, error))
                    return fail(target.string() + ": cannot be put back: " + error.message());
                m_result.changes.push_back(entry.path() + ": put back");
            }
        }
        return true;
    }

    bool zero(int fd, long long begin, long long end) {
        static const char zeros[65536] = {};
        while (begin < end) {
            // Writes in chunks of at most 64 KiB. Example: 100000 bytes go out as 65536 and then
            // 34464. A short write counts as failure.
            const size_t n = size_t(std::min<long long>(end - begin, sizeof zeros));
            if (::pwrite(fd, zeros, n, begin) != ssize_t(n))
                return false;
            begin += static_cast<long long>(n);
        }
        return true;
    }

    bool dropBytes(const fs::path& path, const FileState& state) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            return fail(path.string() + ": " + std::strerror(errno));
        // Truncated cuts the file back to its durable length. The other model keeps the current
        // length and only zeroes lost ranges.
        const long long size = m_model == LostBytes::Truncated
                                   ? std::min<long long>(st.st_size, state.durableSize)
                                   : st.st_size;
        ByteRanges lost = state.unsynced;
        lost.add(state.dropped);
        const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        bool ok = fd >= 0;
        const std::string name = fs::relative(path, m_root).string();
        if (ok && size < st.st_size) {
            ok = ::ftruncate(fd, size) == 0;
            m_result.changes.push_back(name + ": cut from " + std::to_string(st.st_size) + " to " +
                                       std::to_string(size) + " bytes");
        }
        // Ranges come in ascending order, so the loop stops at the first one past the kept size.
        // Each range is clipped to that size. Example: with durable 4096, size 10000 and unsynced
        // [4000,10000), Truncated cuts to 4096 and zeroes [4000,4096).
        for (const auto& [begin, end] : lost.ranges()) {
            if (!ok || begin >= size)
                break;
            ok = zero(fd, begin, std::min(end, size));
            m_result.changes.push_back(name + ": bytes " + std::to_string(begin) + " to " +
                                       std::to_string(std::min(end, size)) + " lost");
        }
        // errno is read before close, which could overwrite it.
        const std::string reason = std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return ok || fail(path.string() + ": cannot be changed: " + reason);
    }

    bool dropBytes() {
        // This runs after undoEntries, so restored files are found at their put-back names.
        // Replayed inodes that no longer exist under the root are skipped.
        const std::map<Ino, fs::path> now = filesByInode(m_root);
        for (const auto& [ino, state] : m_replay.files) {
            const auto where = now.find(ino);
            if (where != now.end() && !dropBytes(where->second, state))
                return false;
        }
        return true;
    }

    fs::path m_root;
    fs::path m_state;
    fs::path m_saved;
    LostBytes m_model;
    Replay m_replay;
    PowerCutResult m_result;
};

} // namespace

PowerCutResult cutPower(const std::string& root, const std::string& statePath, LostBytes model) {
    std::error_code error;
    // canonical fails on a missing root. It also resolves symlinks, so the fs::relative names
    // built in dropBytes match the paths found under it.
    const fs::path canonicalRoot = fs::canonical(root, error);
    if (error)
        return {root + ": " + error.message(), {}};
    return PowerCut(canonicalRoot, statePath, model).run();
}

} // namespace faultfs
