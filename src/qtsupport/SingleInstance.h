#pragma once
// One running instance per user: a named lock held for the life of an object.
// The lock is an advisory lock (flock) on a file of the user's runtime folder
// named after the lock; the system drops it when the process ends, however it
// ends, so a crashed program never blocks the next start.

#include <QString>
#include <string_view>

namespace orv {

class TSingleInstance {
 public:
  // Tries to take the lock named `name` (e.g. "ORVNET - Editor").
  explicit TSingleInstance(std::string_view name);
  ~TSingleInstance();
  TSingleInstance(const TSingleInstance&) = delete;
  TSingleInstance& operator=(const TSingleInstance&) = delete;

  // True when this object holds the lock; false when another holder has it
  // or the lock file could not be opened.
  bool Held() const { return fd_ >= 0; }

  // The lock file of a name: the name with '/' replaced, plus ".lock", in
  // the user's runtime folder.
  static QString LockFilePath(std::string_view name);

 private:
  int fd_ = -1;
};

}  // namespace orv
