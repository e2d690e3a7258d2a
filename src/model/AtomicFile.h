#pragma once
// Replacing a kept file as one transaction: the new content is written to a
// temporary file beside the target, flushed, renamed over the target, and the
// folder is flushed. Until Commit succeeds the target is untouched; a crash at
// any moment leaves either the old file or the new one.
//
// The new file takes the mode, owner and group of the file it replaces (as
// far as the system lets the writer give them), so a shared 0660 store stays
// shared and a 0640 test stays private. A target that is a symbolic link is
// followed: the file it points at is replaced, and the link stays. A new file
// gets the mode NewFileMode gives it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();  // an uncommitted file is discarded
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file beside `target` (beside the file a link
  // points at). False when it cannot.
  bool Begin(const std::filesystem::path& target);
  bool IsOpen() const { return fd_ >= 0; }

  // Appends bytes (buffered). False after any failed write; the file then
  // stays failed and Commit refuses.
  bool Write(std::string_view bytes);
  // Overwrites bytes already written (header fields patched after the data).
  bool WriteAt(std::uint64_t offset, std::string_view bytes);
  // Appends `size` bytes of another open file read from `offset` (kernel copy
  // where the system offers one).
  bool CopyFrom(int sourceFd, std::uint64_t offset, std::uint64_t size);
  // Bytes written so far: the offset of the next Write.
  std::uint64_t Size() const { return size_; }
  bool Failed() const { return failed_; }

  // Flushes, renames over the target, flushes the folder.
  bool Commit();
  // Removes the temporary file; the target stays as it was.
  void Abort();

  // The file that Commit replaces: the target with its links followed.
  const std::filesystem::path& Target() const { return target_; }

 private:
  bool FlushBuffer();

  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
  std::string buffer_;
  std::uint64_t size_ = 0;
  bool failed_ = false;
};

// Writes all of `bytes` at the current position of `fd`, honouring the
// failure seam below. False on any short or failed write.
bool WriteAllFd(int fd, std::string_view bytes);
// The same at an offset.
bool PWriteAllFd(int fd, std::string_view bytes, std::uint64_t offset);
// Flushes a file's data and the folder that holds it.
bool SyncFile(int fd);
bool SyncFolderOf(const std::filesystem::path& file);

// Replaces a file's whole content atomically.
bool WriteFileAtomic(const std::filesystem::path& target, std::string_view bytes);

// The folder whose files belong to the user alone (the suite folder, which
// names itself here): a file the suite creates directly in it is made 0600.
// An empty path names none.
void SetPrivateFolder(const std::filesystem::path& folder);
// The mode a file the suite creates at `file` is opened with: 0600 in the
// private folder, else 0644 (both less the umask). Every kept file, lock
// companion and spool the core creates takes its mode from here; a file that
// exists keeps its own.
unsigned NewFileMode(const std::filesystem::path& file);

// Test seam: after `bytes` more bytes have been written through the functions
// of this header (all kept-file writes of the core go through them), every
// further write fails as on a full disk. std::nullopt switches it off.
void SetWriteFailureAfter(std::optional<std::uint64_t> bytes);

}  // namespace orv
