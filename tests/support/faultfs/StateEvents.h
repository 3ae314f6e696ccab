#pragma once

// The lines the shim appends to the state file and the power cut reads back. One line per
// event, fields separated by tabs; a folder is named by its path below the modelled folder
// ("." for the folder itself), names are escaped with %XX for '%', tab, CR and LF.
//
//   W ino offset length sizeBefore   bytes about to be written (not yet durable)
//   T ino newSize sizeBefore         the file's size set (ftruncate)
//   S ino ok|fail size               fsync or fdatasync of a file
//   D folder ok|fail                 fsync or fdatasync of a folder
//   C folder name ino f|d            an entry made: a file created or linked, a folder made
//   U folder name ino                a file's entry removed (a link to it kept aside)
//   R folder name folder name ino replacedIno   an entry moved (replacedIno 0: none replaced)
//
// A replaced or removed file is kept aside as a hard link (or a copy) named by its inode number
// in the folder "<state file>.saved".
namespace faultfs {

constexpr char kWrite = 'W';
constexpr char kTruncate = 'T';
constexpr char kFileSync = 'S';
constexpr char kFolderSync = 'D';
constexpr char kCreate = 'C';
constexpr char kUnlink = 'U';
constexpr char kRename = 'R';

constexpr const char* kSyncOk = "ok";
constexpr const char* kSyncFailed = "fail";
constexpr char kKindFile = 'f';
constexpr char kKindFolder = 'd';

constexpr const char* kSavedSuffix = ".saved";

} // namespace faultfs
