// What makes a file survive a power cut once the program has said "wrote": its bytes synced
// before the rename that puts it in place, and its folder synced after it. And the temporary
// files and folders of a run that was killed: each one a run makes is locked (flock) for as long
// as its maker holds it open, so that one nobody holds is known to be left over and is removed
// at the next write of the same target.
#pragma once

#include <filesystem>
#include <string>

namespace output {

// fsync(fd); 0, or the error (a file system that cannot sync, such as a pipe's, counts as
// synced).
int syncDescriptor(int fd);

// Syncs the folder's entries (a rename in it); 0, or the error.
int syncFolder(const std::filesystem::path& folder);

// Syncs every file and folder under `folder` (links are not followed), then the folder itself;
// 0, or the first error.
int syncTree(const std::filesystem::path& folder);

// Creates a temporary file from `pattern` (its XXXXXX followed by `suffixLength` more
// characters, as mkostemps takes it), locked as its maker's; returns the descriptor, or -1 with
// errno set.
int createLockedFile(std::string& pattern, int suffixLength);

// Creates a temporary folder from `pattern` (ending in XXXXXX) and returns a descriptor of it
// that holds its lock, or -1 with errno set.
int createLockedFolder(std::string& pattern);

// Removes from `folder` every file or folder named PREFIX + six letters or digits + SUFFIX
// (SUFFIX, or SUFFIX + "-old") that this user owns and no process holds locked.
void removeStaleTemporaries(const std::filesystem::path& folder, const std::string& prefix,
                            const std::string& suffix);

}  // namespace output
