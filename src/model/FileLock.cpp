#include "model/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "model/AtomicFile.h"
#include "model/UtilsUnit.h"

namespace orv {

std::filesystem::path FileLock::LockFileOf(const std::filesystem::path& file) {
  // Hidden, so that a folder of tests or the suite folder does not show one
  // lock file beside every file ever changed.
  return file.parent_path() / ("." + file.filename().string() + ".lock");
}

bool FileLock::Lock(const std::filesystem::path& file, Mode mode) {
  Unlock();
  const std::filesystem::path lockFile = LockFileOf(file);
  int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC,
                  static_cast<mode_t>(NewFileMode(lockFile)));
  // Another user's lock file: flock needs no write access to it.
  if (fd < 0 && errno == EACCES) fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int rc;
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

namespace {

std::string DamagedName(const std::filesystem::path& file) {
  const LocalDateTime t = CurrentClock().Now();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.Year, t.Month, t.Day, t.Hour,
                t.Minute, t.Second);
  return file.string() + ".damaged-" + stamp;
}

}  // namespace

std::string CopyAside(const std::filesystem::path& file) {
  const std::string base = DamagedName(file);
  const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return {};
  std::string result;
  for (int n = 1; n < 1000 && result.empty(); ++n) {
    const std::string target = n == 1 ? base : base + "-" + std::to_string(n);
    // O_EXCL: never over a copy that is there already.
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
      if (errno == EEXIST) continue;
      break;
    }
    char buffer[1 << 16];
    bool ok = ::lseek(in, 0, SEEK_SET) == 0;
    for (ssize_t got; ok && (got = ::read(in, buffer, sizeof buffer)) != 0;) {
      if (got < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      ok = WriteAllFd(out, std::string_view(buffer, static_cast<std::size_t>(got)));
    }
    ok = ok && SyncFile(out);
    ::close(out);
    if (ok) {
      SyncFolderOf(target);
      result = target;
    } else {
      ::unlink(target.c_str());
      break;
    }
  }
  ::close(in);
  return result;
}

std::string MoveAside(const std::filesystem::path& file) {
  const std::string base = DamagedName(file);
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
