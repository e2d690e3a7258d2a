#include "settings/SuiteFolder.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace orv {

namespace {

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

std::string NonEmptyEnv(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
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
  if (!xdg.empty() && xdg.front() == '/') return WithSlash(xdg) + "orvnet/";
  std::string user = NonEmptyEnv("HOME");
  if (user.empty()) user = ".";
  return WithSlash(user) + ".local/share/orvnet/";
}

std::string SuiteFolder() {
  std::string folder;
  {
    std::lock_guard lock(OverrideMutex());
    folder = OverrideFolder();
  }
  folder = folder.empty() ? SuiteFolderFromEnvironment() : WithSlash(folder);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder;
}

std::string SuiteFile(std::string_view name) {
  return SuiteFolder() + std::string(name);
}

}  // namespace orv
