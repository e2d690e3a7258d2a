#pragma once
// Temporary files beside kept files, marked with the process that owns them,
// and the removal of those a killed process left behind.
//
// A writer builds a new file beside its target and renames it into place
// (AtomicFile, an import, a conversion, a workbook export); when it is
// killed, the temporary stays, hidden and possibly large, and so does the
// lock file its changes made for it. Every such name begins with
// ".orvtmp-<pid>-<start>-", where <start> is when the owning process started
// (clock ticks after boot): a process id the system has handed to another
// process since no longer keeps a dead owner's files alive. Whoever next
// makes a temporary in the folder removes those whose owner is gone.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace orv {

// A fresh hidden name beside `target` for a temporary of this process:
// ".orvtmp-<pid>-<start>-<n>-<kind>.<target's name>". `kind` says what it is
// for ("tmp", "import"...); it must hold no '-'.
std::filesystem::path OwnedTemporaryBeside(const std::filesystem::path& target,
                                           std::string_view kind);

// The owner a name made by OwnedTemporaryBeside records: the name itself, or
// the lock file (".<name>.lock") that FileLock made for it. False for any
// other name.
bool OwnerOfTemporary(std::string_view fileName, pid_t& pid, std::uint64_t& start);

// Whether the process `pid` that started at `start` still runs. A process
// that cannot be asked (another user's, no /proc) counts as running, so that
// a living process never loses its files; a zombie counts as gone.
bool ProcessRunning(pid_t pid, std::uint64_t start);

// Removes from `folder` the temporaries, and their lock files, of processes
// that no longer run. Files of running processes, this one's included, and
// every other file stay. Returns how many were removed.
int RemoveDeadTemporaries(const std::filesystem::path& folder);

}  // namespace orv
