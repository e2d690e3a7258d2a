#pragma once
// Locks between the programs that share a kept file, and keeping damaged
// files aside.
//
// A lock is an flock on a hidden companion file ".<file>.lock" beside the kept file,
// never on the kept file itself: the kept file is replaced by renames, and a
// lock on a replaced inode would protect nothing. The lock file is never
// removed (removing it would let two holders lock different inodes). The lock
// belongs to the open file description, so two objects of one process exclude
// each other too, and the system releases it when its holder dies.

#include <filesystem>
#include <string>
#include <vector>

namespace orv {

class FileLock {
 public:
  enum Mode { Shared, Exclusive };
  FileLock() = default;
  // Waits for the lock on `file`'s companion lock file.
  FileLock(const std::filesystem::path& file, Mode mode) { Lock(file, mode); }
  ~FileLock() { Unlock(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // False when the lock file cannot be created or locked (read-only folder):
  // the caller then works without the lock, as it could not write anyway.
  bool Lock(const std::filesystem::path& file, Mode mode);
  void Unlock();
  bool Locked() const { return fd_ >= 0; }

  static std::filesystem::path LockFileOf(const std::filesystem::path& file);

 private:
  int fd_ = -1;
};

// Renames a damaged kept file to "<file>.damaged-YYYYMMDD-HHMMSS" (with "-2",
// "-3"... when that exists) so that a fresh one can take its place. Says so
// on standard error: whoever runs the program learns that the file was
// started anew and where the old content is. Returns the new name, or empty
// when the rename failed.
std::string MoveAside(const std::filesystem::path& file);
// Copies a kept file whose damage is about to be repaired in place to the
// same kind of name, flushed, so that nothing of it is lost. Returns the new
// name, or empty when the copy could not be made (the repair must not go on).
std::string CopyAside(const std::filesystem::path& file);

// How many copies of one file MoveAside and CopyAside keep: each new one
// removes the oldest beyond this number (a file damaged again and again, or
// a writer killed again and again, must not fill the disk with copies).
inline constexpr std::size_t kKeptDamagedCopies = 3;
// The copies of `file` that MoveAside and CopyAside made, newest first.
std::vector<std::filesystem::path> DamagedCopiesOf(const std::filesystem::path& file);

}  // namespace orv
