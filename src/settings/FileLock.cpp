/*
 * Serialises programs that share a file by an flock on a companion lock file beside it, and moves
 * a damaged file aside under a time-stamped name so a new one can take its place. A lock lasts as
 * long as its descriptor stays open, and MoveAside reports to standard error whether or not the
 * move worked.
 */
#include "settings/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "model/AtomicFile.h"
#include "model/UtilsUnit.h"

namespace orv {

// A file "opts" gives "opts.lock"; Lock and Unlock leave that file in place, so every program
// locks the same file.
std::filesystem::path FileLock::LockFileOf(const std::filesystem::path& file) {
  std::filesystem::path lock = file;
  lock += ".lock";
  return lock;
}

bool FileLock::Lock(const std::filesystem::path& file, Mode mode) {
  // A lock this object already holds is released first, so the object holds at most one at a time.
  Unlock();
  const int fd = ::open(LockFileOf(file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  int rc;
  // flock waits until the lock is granted; a signal that cuts the wait short only starts it again.
  do {
    rc = ::flock(fd, mode == Exclusive ? LOCK_EX : LOCK_SH);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void FileLock::Unlock() {
  if (fd_ >= 0) {
    ::close(fd_);  // closing the only descriptor releases the lock
    fd_ = -1;
  }
}

std::string MoveAside(const std::filesystem::path& file) {
  const LocalDateTime t = CurrentClock().Now();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.Year, t.Month, t.Day, t.Hour,
                t.Minute, t.Second);
  const std::string base = file.string() + ".damaged-" + stamp;
  // Several files damaged in the same second get the stamp alone, then the stamp with "-2", "-3"
  // and so on, up to 999 names.
  for (int n = 1; n < 1000; ++n) {
    const std::string target = n == 1 ? base : base + "-" + std::to_string(n);
    std::error_code ec;
    if (std::filesystem::exists(target, ec) || ec) continue;
    // link + unlink never replaces a file that appeared meanwhile.
    if (::link(file.c_str(), target.c_str()) == 0) {
      ::unlink(file.c_str());
    } else if (errno == EEXIST) {
      continue;
    } else {
      // File systems without hard links: a plain rename (the name was free).
      std::filesystem::rename(file, target, ec);
      if (ec) return {};
    }
    SyncFolderOf(file);
    std::fprintf(stderr,
                 "%s is damaged (it cannot be read); it was kept as %s and a new one started\n",
                 file.c_str(), target.c_str());
    return target;
  }
  std::fprintf(stderr, "%s is damaged (it cannot be read), and could not be moved aside\n",
               file.c_str());
  return {};
}

}  // namespace orv
