#include "model/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>

#include "model/Leftovers.h"

namespace orv {

namespace {

std::optional<std::uint64_t> g_writeBudget;

// How many of `want` bytes the failure seam lets through.
std::size_t Allowed(std::size_t want) {
  if (!g_writeBudget) return want;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(*g_writeBudget, want));
  *g_writeBudget -= n;
  return n;
}

constexpr std::size_t kBufferSize = 1 << 20;

}  // namespace

namespace {

std::mutex& PrivateFolderMutex() {
  static std::mutex m;
  return m;
}
std::filesystem::path& PrivateFolderPath() {
  static std::filesystem::path folder;
  return folder;
}

}  // namespace

void SetPrivateFolder(const std::filesystem::path& folder) {
  std::lock_guard lock(PrivateFolderMutex());
  PrivateFolderPath() = folder;
}

unsigned NewFileMode(const std::filesystem::path& file) {
  std::filesystem::path folder;
  {
    std::lock_guard lock(PrivateFolderMutex());
    folder = PrivateFolderPath();
  }
  if (folder.empty()) return 0644;
  std::filesystem::path parent = file.parent_path();
  if (parent.empty()) parent = ".";
  // The same folder however it is spelled (relative, through links).
  std::error_code ec;
  return std::filesystem::equivalent(parent, folder, ec) && !ec ? 0600 : 0644;
}

void SetWriteFailureAfter(std::optional<std::uint64_t> bytes) {
  g_writeBudget = bytes;
}

bool WriteAllFd(int fd, std::string_view bytes) {
  const std::size_t allowed = Allowed(bytes.size());
  std::size_t done = 0;
  while (done < allowed) {
    const ssize_t n = ::write(fd, bytes.data() + done, allowed - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return allowed == bytes.size();
}

bool PWriteAllFd(int fd, std::string_view bytes, std::uint64_t offset) {
  const std::size_t allowed = Allowed(bytes.size());
  std::size_t done = 0;
  while (done < allowed) {
    const ssize_t n =
        ::pwrite(fd, bytes.data() + done, allowed - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return allowed == bytes.size();
}

bool SyncFile(int fd) {
  return ::fsync(fd) == 0;
}

bool SyncFolderOf(const std::filesystem::path& file) {
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

AtomicFile::~AtomicFile() {
  Abort();
}

namespace {

// The file a path finally names: symbolic links followed (a relative link
// counts from its own folder), so that replacing it replaces the file the
// link points at and the link stays a link. A dangling link names the file
// it would point at. Gives up after as many links as the system follows.
std::filesystem::path FinalTarget(const std::filesystem::path& target) {
  std::filesystem::path path = target;
  for (int depth = 0; depth < 40; ++depth) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec)) || ec) break;
    const std::filesystem::path link = std::filesystem::read_symlink(path, ec);
    if (ec) break;
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  return path;
}

// Gives the new file the mode, owner and group the replaced one had. Only a
// privileged process may give a file away, so the owner is tried first and
// then the group alone (allowed when the writer belongs to it); a refused
// group is no failure, the file then keeps the writer's.
void KeepOwnershipAndMode(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0)
    (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  // After the owner: a change of owner clears the set-id bits.
  (void)::fchmod(fd, old.st_mode & 07777);
}

}  // namespace

bool AtomicFile::Begin(const std::filesystem::path& target) {
  Abort();
  const std::filesystem::path real = FinalTarget(target);
  RemoveDeadTemporaries(real.parent_path());
  target_ = real;
  struct stat old {};
  const bool replacing = ::stat(real.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  failed_ = false;
  size_ = 0;
  buffer_.clear();
  // A hidden name beside the target, so the rename stays on one file system.
  // Marked with this process and a counter, not drawn from the suite's random
  // source: tests reseed that one and expect its draws for names and
  // encryption headers only.
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = OwnedTemporaryBeside(real, "tmp");
    // A file that replaces another is private until it has that one's mode.
    fd_ = ::open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                 replacing ? 0600 : static_cast<mode_t>(NewFileMode(real)));
    if (fd_ >= 0) {
      if (replacing) KeepOwnershipAndMode(fd_, old);
      return true;
    }
    if (errno != EEXIST) break;
  }
  temp_.clear();
  failed_ = true;
  return false;
}

bool AtomicFile::FlushBuffer() {
  if (buffer_.empty()) return !failed_;
  if (!failed_ && !WriteAllFd(fd_, buffer_)) failed_ = true;
  buffer_.clear();
  return !failed_;
}

bool AtomicFile::Write(std::string_view bytes) {
  if (fd_ < 0 || failed_) return false;
  size_ += bytes.size();
  if (buffer_.size() + bytes.size() > kBufferSize) {
    if (!FlushBuffer()) return false;
    if (bytes.size() >= kBufferSize) {
      if (!WriteAllFd(fd_, bytes)) failed_ = true;
      return !failed_;
    }
  }
  buffer_.append(bytes);
  return true;
}

bool AtomicFile::WriteAt(std::uint64_t offset, std::string_view bytes) {
  if (fd_ < 0 || failed_) return false;
  if (offset + bytes.size() > size_) return false;
  const std::uint64_t flushed = size_ - buffer_.size();
  if (offset >= flushed) {
    buffer_.replace(static_cast<std::size_t>(offset - flushed), bytes.size(), bytes);
    return true;
  }
  if (!FlushBuffer()) return false;
  if (!PWriteAllFd(fd_, bytes, offset)) failed_ = true;
  return !failed_;
}

bool AtomicFile::CopyFrom(int sourceFd, std::uint64_t offset, std::uint64_t size) {
  if (fd_ < 0 || failed_) return false;
  if (!FlushBuffer()) return false;
  off_t in = static_cast<off_t>(offset);
  std::uint64_t left = size;
  // The kernel copy cannot be cut short by the failure seam; only use it when
  // the seam is off.
  bool kernel = !g_writeBudget;
  while (left > 0 && kernel) {
    const ssize_t n = ::copy_file_range(sourceFd, &in, fd_, nullptr, left, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      kernel = false;  // not offered here (or a short source): fall back to reads
      break;
    }
    left -= static_cast<std::uint64_t>(n);
  }
  std::string chunk;
  while (left > 0) {
    chunk.resize(static_cast<std::size_t>(std::min<std::uint64_t>(left, kBufferSize)));
    const ssize_t n = ::pread(sourceFd, chunk.data(), chunk.size(), in);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      return false;
    }
    chunk.resize(static_cast<std::size_t>(n));
    if (!WriteAllFd(fd_, chunk)) {
      failed_ = true;
      return false;
    }
    in += n;
    left -= static_cast<std::uint64_t>(n);
  }
  size_ += size;
  return true;
}

bool AtomicFile::Commit() {
  if (fd_ < 0) return false;
  bool ok = FlushBuffer() && SyncFile(fd_);
  ok = (::close(fd_) == 0) && ok;
  fd_ = -1;
  if (ok) ok = ::rename(temp_.c_str(), target_.c_str()) == 0;
  if (!ok) {
    ::unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  temp_.clear();
  // The rename is durable only once the folder is flushed; the new content is
  // in place either way, so a failed folder flush is not a failed commit.
  SyncFolderOf(target_);
  return true;
}

void AtomicFile::Abort() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
  buffer_.clear();
}

bool WriteFileAtomic(const std::filesystem::path& target, std::string_view bytes) {
  AtomicFile file;
  return file.Begin(target) && file.Write(bytes) && file.Commit();
}

}  // namespace orv
