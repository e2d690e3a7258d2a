#pragma once
// A working folder of this process's own, for files it extracts or receives:
// made with owner-only rights inside a base folder, checked to still be a
// real folder of this user before its files are trusted, emptied on demand,
// and removed with its files when the object goes.

#include <string>
#include <string_view>

namespace orv {

// Whether `path` is a real folder (not a link to one) owned by this user, so
// nobody else can swap its files for links.
bool IsOwnFolder(const std::string& path);
// Makes the folder `path` with `mode`, or takes it when it is there already;
// true when it is then a folder of our own (IsOwnFolder).
bool MakeOwnFolder(const std::string& path, unsigned mode);

class TWorkFolder {
 public:
  TWorkFolder() = default;
  ~TWorkFolder() { Remove(); }
  TWorkFolder(TWorkFolder&& other) noexcept;
  TWorkFolder& operator=(TWorkFolder&& other) noexcept;
  TWorkFolder(const TWorkFolder&) = delete;
  TWorkFolder& operator=(const TWorkFolder&) = delete;

  // Takes `path` (ending in '/') as this folder, whether it exists yet or
  // not; an empty path: no folder.
  void Assign(std::string path);
  // Makes `name` inside `parent` (owner-only rights), or takes it when it is
  // there and ours. False, with no folder, otherwise.
  bool Make(const std::string& parent, std::string_view name);
  // Makes a folder of a fresh name, `prefix` and six random characters,
  // inside `parent` (owner-only rights, never one that was there). False,
  // with no folder, when it cannot be made.
  bool MakeUnique(const std::string& parent, std::string_view prefix);

  // The folder with a trailing '/'; empty when there is none.
  const std::string& Path() const { return path_; }
  // The folder is there and still a real folder of our own.
  bool IsOwn() const { return !path_.empty() && IsOwnFolder(path_); }
  // Deletes the files and folders inside (links as links).
  bool Empty() const;
  // Deletes the folder with its files when it is still ours (false when it
  // is not: then nothing is touched). Path() stays as it was.
  bool Remove();

  // The name of this process's folder among those of other processes:
  // `prefix` and the process id.
  static std::string ProcessFolderName(std::string_view prefix);
  // Removes the folders inside `parent` named by ProcessFolderName(prefix)
  // of processes that ended without cleaning up (killed, crashed). A folder
  // of a running process is kept.
  static void RemoveDeadProcessFolders(const std::string& parent, std::string_view prefix);

 private:
  std::string path_;
};

}  // namespace orv
