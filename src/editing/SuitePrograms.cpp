/*
 * Finds the suite's executables by name: first beside the calling program, then in that program's
 * folder of the build tree, then in the absolute folders on PATH, returning the first regular file
 * the process may execute.
 */
#include "editing/SuitePrograms.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace orv {

namespace fs = std::filesystem;

namespace {

bool IsProgram(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// The build tree keeps each program in the folder of its sources' name.
std::string_view BuildFolderOf(std::string_view name) {
  if (name == kEditorProgram) return "editor";
  if (name == kTamarindProgram) return "tamarind";
  return name;
}

}  // namespace

std::string OwnProgramFolder() {
  std::error_code ec;
  // Linux names the running executable through this link; an error or empty result gives an empty
  // folder.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec || self.empty()) return {};
  std::string folder = self.parent_path().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string FindSuiteProgram(std::string_view name, std::string_view selfFolder) {
  // A name with a slash could point anywhere, so it is refused.
  if (name.empty() || name.find('/') != std::string_view::npos) return {};
  if (!selfFolder.empty()) {
    const fs::path self(selfFolder);
    const fs::path beside = self / name;
    if (IsProgram(beside)) return beside.lexically_normal().string();
    // With selfFolder "/b/kestrel/" and the editor's name this tries "/b/editor/orvnet-editor".
    const fs::path inBuild = (self / "..").lexically_normal() / BuildFolderOf(name) / name;
    if (IsProgram(inBuild)) return inBuild.lexically_normal().string();
  }
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (folder.empty() || folder.front() != '/') continue;  // relative entries are not trusted
    const fs::path candidate = fs::path(folder) / name;
    if (IsProgram(candidate)) return candidate.string();
  }
  return {};
}

}  // namespace orv
