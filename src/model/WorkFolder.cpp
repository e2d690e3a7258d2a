/*
 * Implements the ownership checks and TWorkFolder's life cycle with POSIX calls. Folders are made
 * with mkdir or mkdtemp, checked with lstat against the effective user id, and torn down through
 * DeleteFolderContents. path_ is the only state: empty means no folder, and a move hands the path
 * over and leaves the source empty, so the source's destructor touches nothing.
 * RemoveDeadProcessFolders reads back the process id that ProcessFolderName puts in a name and
 * probes that process with kill before deleting.
 */
#include "model/WorkFolder.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <utility>
#include <vector>

#include "model/UtilsUnit.h"

namespace orv {

namespace fs = std::filesystem;

bool IsOwnFolder(const std::string& path) {
  struct stat st;
  // Compared with the effective user id, the one that owns folders this process makes.
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

bool MakeOwnFolder(const std::string& path, unsigned mode) {
  // EEXIST is accepted so an existing folder is taken; its mode is left as it was, and the
  // ownership check alone decides.
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return false;
  return IsOwnFolder(path);
}

TWorkFolder::TWorkFolder(TWorkFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TWorkFolder& TWorkFolder::operator=(TWorkFolder&& other) noexcept {
  if (this != &other) {
    // The folder held before is removed first, so assigning never strands one.
    Remove();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

void TWorkFolder::Assign(std::string path) {
  path_ = std::move(path);
}

bool TWorkFolder::Make(const std::string& parent, std::string_view name) {
  const std::string path = IncludeBackslash(parent) + std::string(name);
  // Make("/tmp", "w") makes "/tmp/w" and keeps "/tmp/w/".
  path_ = MakeOwnFolder(path, 0700) ? IncludeBackslash(path) : std::string();
  return !path_.empty();
}

bool TWorkFolder::MakeUnique(const std::string& parent, std::string_view prefix) {
  path_.clear();
  // mkdtemp makes the folder with owner-only rights under a name nobody
  // had, so no other user of a shared parent can have planted it.
  std::string pattern = parent + std::string(prefix) + "XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable NUL-terminated buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) return false;
  path_ = std::string(name.data()) + "/";
  return true;
}

bool TWorkFolder::Empty() const {
  return !path_.empty() && DeleteFolderContents(path_);
}

bool TWorkFolder::Remove() {
  if (!IsOwn()) return false;
  std::error_code ec;
  // The outcome of the deletion is ignored: true means the folder was ours, not that it is gone.
  DeleteFolderContents(path_);
  fs::remove(path_, ec);
  return true;
}

std::string TWorkFolder::ProcessFolderName(std::string_view prefix) {
  return std::string(prefix) + std::to_string(::getpid());
}

void TWorkFolder::RemoveDeadProcessFolders(const std::string& parent, std::string_view prefix) {
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string digits = name.substr(prefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    // At most 9 digits (999999999) keeps stol and the pid_t cast from overflowing.
    if (digits.size() > 9) continue;
    const long pid = std::stol(digits);
    if (pid <= 0 || pid == ::getpid()) continue;
    // Signal 0 only probes; success or EPERM means the process exists, and only ESRCH marks it as
    // dead.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::error_code rmEc;
    // A link with a matching name is not followed or removed.
    if (it->is_directory(rmEc) && !it->is_symlink(rmEc)) {
      DeleteFolderContents(it->path());
      fs::remove(it->path(), rmEc);
    }
  }
}

}  // namespace orv
