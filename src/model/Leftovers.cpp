#include "model/Leftovers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

namespace orv {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = ".orvtmp-";
constexpr std::string_view kLockSuffix = ".lock";

// The state letter and start time (field 22, clock ticks after boot) of a
// process, from /proc. False when they cannot be read.
bool ReadProcessStat(pid_t pid, char& state, std::uint64_t& start) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!in || !std::getline(in, line)) return false;
  // The command name in parentheses may hold spaces and parentheses itself:
  // the fields follow its last ')'.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  for (int n = 3; n <= 22 && fields >> field; ++n) {
    if (n == 3) state = field.empty() ? '?' : field[0];
    if (n == 22) {
      start = 0;
      for (char c : field) {
        if (c < '0' || c > '9') return false;
        start = start * 10 + static_cast<std::uint64_t>(c - '0');
      }
      return true;
    }
  }
  return false;
}

// This process's start time (0 when /proc cannot tell), read again in a
// child made by fork.
std::uint64_t OwnStart() {
  static std::atomic<pid_t> known{0};
  static std::atomic<std::uint64_t> start{0};
  const pid_t self = ::getpid();
  if (known.load() != self) {
    char state = '?';
    std::uint64_t s = 0;
    if (!ReadProcessStat(self, state, s)) s = 0;
    start.store(s);
    known.store(self);
  }
  return start.load();
}

// Digits up to `stop` at `at`, moved past the stop.
bool TakeNumber(std::string_view name, std::size_t& at, char stop, std::uint64_t& value) {
  value = 0;
  const std::size_t first = at;
  while (at < name.size() && name[at] >= '0' && name[at] <= '9') {
    if (at - first >= 19) return false;
    value = value * 10 + static_cast<std::uint64_t>(name[at] - '0');
    ++at;
  }
  if (at == first || at >= name.size() || name[at] != stop) return false;
  ++at;
  return true;
}

}  // namespace

fs::path OwnedTemporaryBeside(const fs::path& target, std::string_view kind) {
  static std::atomic<unsigned> serial{0};
  std::string name(kPrefix);
  name += std::to_string(::getpid()) + "-" + std::to_string(OwnStart()) + "-" +
          std::to_string(++serial) + "-";
  name += kind;
  name += ".";
  name += target.filename().string();
  return target.parent_path() / name;
}

bool OwnerOfTemporary(std::string_view fileName, pid_t& pid, std::uint64_t& start) {
  std::string_view name = fileName;
  // FileLock's companion of a temporary: "." + its name + ".lock".
  if (name.size() > 1 + kPrefix.size() + kLockSuffix.size() && name[0] == '.' &&
      name.substr(1, kPrefix.size()) == kPrefix && name.ends_with(kLockSuffix))
    name.remove_prefix(1);
  if (!name.starts_with(kPrefix)) return false;
  std::size_t at = kPrefix.size();
  std::uint64_t p = 0, s = 0, n = 0;
  if (!TakeNumber(name, at, '-', p) || !TakeNumber(name, at, '-', s) ||
      !TakeNumber(name, at, '-', n))
    return false;
  if (p == 0 || p > static_cast<std::uint64_t>(INT32_MAX)) return false;
  pid = static_cast<pid_t>(p);
  start = s;
  return true;
}

bool ProcessRunning(pid_t pid, std::uint64_t start) {
  if (pid == ::getpid()) return start == 0 || OwnStart() == 0 || start == OwnStart();
  if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
  char state = '?';
  std::uint64_t now = 0;
  if (!ReadProcessStat(pid, state, now)) return true;  // cannot tell: keep its files
  if (state == 'Z' || state == 'X') return false;      // ended, not yet waited for
  // A process id reused by a process that started later.
  return start == 0 || now == start;
}

int RemoveDeadTemporaries(const fs::path& folder) {
  int removed = 0;
  std::error_code ec;
  const fs::path where = folder.empty() ? fs::path(".") : folder;
  for (fs::directory_iterator it(where, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    pid_t pid = 0;
    std::uint64_t start = 0;
    if (!OwnerOfTemporary(name, pid, start) || ProcessRunning(pid, start)) continue;
    struct stat st;
    if (::lstat(it->path().c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace orv
