/*
 * Resolves the suite folder: a process-wide override, guarded by a mutex, wins over the
 * environment's choice. SuiteFolder then creates any missing folders with mode 0700 and returns
 * the path with a trailing slash, and SuiteFile appends a name to it.
 */
#include "settings/SuiteFolder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>

#include "model/AtomicFile.h"

namespace orv {

namespace {

// Function-local statics, so the mutex and the override exist on first use, whatever order other
// files' statics start up in.
std::mutex& OverrideMutex() {
  static std::mutex m;
  return m;
}
std::string& OverrideFolder() {
  static std::string folder;
  return folder;
}

std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

// An unset variable and one set to an empty value both give an empty string, so callers treat both
// as absent.
std::string NonEmptyEnv(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// Creates the missing folders of `folder`, each 0700 whatever the umask;
// the folders that exist are left as they are.
void MakePrivateFolders(const std::string& folder) {
  struct stat st {};
  // A folder that already exists returns at once, so its mode is never touched.
  if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
  std::string prefix;
  std::size_t at = 0;
  // For "/a/b/" the prefixes are "/a", "/a/b" and "/a/b/". The search starts at at+1, so the
  // leading slash never cuts off an empty first prefix.
  while (at < folder.size()) {
    const std::size_t slash = folder.find('/', at + 1);
    prefix = folder.substr(0, slash);
    at = slash == std::string::npos ? folder.size() : slash;
    if (prefix.empty() || prefix == "/") continue;
    // chmod after a successful mkdir gives 0700 even where the umask would have cleared bits. A
    // failing mkdir, because the prefix exists or is not permitted, is skipped silently.
    if (::mkdir(prefix.c_str(), 0700) == 0) ::chmod(prefix.c_str(), 0700);
  }
}

}  // namespace

void SetSuiteFolderOverride(std::string_view folder) {
  std::lock_guard lock(OverrideMutex());
  OverrideFolder() = std::string(folder);
}

std::string SuiteFolderFromEnvironment() {
  std::string home = NonEmptyEnv("ORVNET_HOME");
  if (!home.empty()) return WithSlash(home);
  // The XDG rules ignore a relative XDG_DATA_HOME.
  const std::string xdg = NonEmptyEnv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME falls through to HOME.
  if (!xdg.empty() && xdg.front() == '/') return WithSlash(xdg) + "orvnet/";
  std::string user = NonEmptyEnv("HOME");
  // With no HOME the folder is relative to the working directory.
  if (user.empty()) user = ".";
  return WithSlash(user) + ".local/share/orvnet/";
}

std::string SuiteFolder() {
  std::string folder;
  {
    // The override is copied under the lock, and the lock is released before any filesystem work.
    std::lock_guard lock(OverrideMutex());
    folder = OverrideFolder();
  }
  folder = folder.empty() ? SuiteFolderFromEnvironment() : WithSlash(folder);
  MakePrivateFolders(folder);
  SetPrivateFolder(folder);
  return folder;
}

// Each call resolves the folder anew, so a later override takes effect and a folder that went
// missing is made again.
std::string SuiteFile(std::string_view name) {
  return SuiteFolder() + std::string(name);
}

}  // namespace orv
