#include "model/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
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

constexpr std::string_view kDamagedMark = ".damaged-";

// The time stamp and number of a copy's name after "<file>.damaged-":
// "YYYYMMDD-HHMMSS", then "-<n>" from the second copy of one second on (the
// first counts as 1). False for any other name.
bool DamagedCopyKey(std::string_view rest, std::string& stamp, unsigned long& number) {
  constexpr std::size_t kStamp = 15;
  if (rest.size() < kStamp) return false;
  for (std::size_t i = 0; i < kStamp; ++i)
    if (i == 8 ? rest[i] != '-' : (rest[i] < '0' || rest[i] > '9')) return false;
  stamp = std::string(rest.substr(0, kStamp));
  number = 1;
  if (rest.size() == kStamp) return true;
  if (rest[kStamp] != '-' || rest.size() == kStamp + 1 || rest.size() > kStamp + 10) return false;
  number = 0;
  for (char c : rest.substr(kStamp + 1)) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<unsigned long>(c - '0');
  }
  return true;
}

// Removes the oldest copies of `file` beyond kKeptDamagedCopies; the one
// just made (`made`) stays whatever its name says.
void KeepNewestCopies(const std::filesystem::path& file, const std::string& made) {
  const std::filesystem::path madeName = std::filesystem::path(made).filename();
  std::size_t others = 0;
  for (const std::filesystem::path& copy : DamagedCopiesOf(file)) {
    if (copy.filename() == madeName) continue;
    if (++others < kKeptDamagedCopies) continue;
    ::unlink(copy.c_str());
  }
}

// The number the next copy of `file` made at the time of `base` takes: one
// past the highest there is, so that a name freed by KeepNewestCopies is
// never taken again by a newer copy (it would then sort as an older one).
int NextCopyNumber(const std::filesystem::path& file, const std::string& base) {
  const std::string stamp = base.substr(base.size() - 15);
  unsigned long highest = 0;
  const std::string prefix = file.filename().string() + std::string(kDamagedMark);
  for (const std::filesystem::path& copy : DamagedCopiesOf(file)) {
    std::string s;
    unsigned long n = 0;
    const std::string name = copy.filename().string();
    if (DamagedCopyKey(std::string_view(name).substr(prefix.size()), s, n) && s == stamp)
      highest = std::max(highest, n);
  }
  return highest >= 999 ? 1000 : static_cast<int>(highest) + 1;
}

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
  for (int n = NextCopyNumber(file, base); n < 1000 && result.empty(); ++n) {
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
      KeepNewestCopies(file, result);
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
  for (int n = NextCopyNumber(file, base); n < 1000; ++n) {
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
    KeepNewestCopies(file, target);
    std::fprintf(stderr,
                 "%s is damaged (it cannot be read); it was kept as %s and a new one started\n",
                 file.c_str(), target.c_str());
    return target;
  }
  std::fprintf(stderr, "%s is damaged (it cannot be read), and could not be moved aside\n",
               file.c_str());
  return {};
}

std::vector<std::filesystem::path> DamagedCopiesOf(const std::filesystem::path& file) {
  struct Copy {
    std::string stamp;
    unsigned long number;
    std::filesystem::path path;
  };
  std::vector<Copy> copies;
  const std::string prefix = file.filename().string() + std::string(kDamagedMark);
  const std::filesystem::path folder = file.parent_path();
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    Copy c;
    if (!name.starts_with(prefix) ||
        !DamagedCopyKey(std::string_view(name).substr(prefix.size()), c.stamp, c.number))
      continue;
    std::error_code typeEc;
    if (it->is_directory(typeEc)) continue;
    c.path = folder / name;
    copies.push_back(std::move(c));
  }
  std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) {
    return a.stamp != b.stamp ? a.stamp > b.stamp : a.number > b.number;
  });
  std::vector<std::filesystem::path> paths;
  for (Copy& c : copies) paths.push_back(std::move(c.path));
  return paths;
}

}  // namespace orv
