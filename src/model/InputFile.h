#pragma once
// A file a user names as input (a test, a question file, an exchange file, a
// package), opened for reading. Only a regular file is taken: a FIFO would
// make a reader wait for ever for a writer, /dev/zero never ends, a folder
// has no bytes. The open itself never waits (O_NONBLOCK, cleared once the
// file is known to be regular), and every refusal keeps its reason: the
// kind of file, or the system's error.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace orv {

enum class TInputFault : std::uint8_t {
  None,
  Missing,     // no such file (ENOENT, ENOTDIR)
  NotRegular,  // a FIFO, a device, a socket or a folder
  Denied,      // no permission (EACCES, EPERM)
  TooLarge,    // larger than the reader takes
  System,      // any other error of the system (ReadAll: a read error)
};

// "a FIFO", "a character device", "a folder", ... for a file's mode.
std::string FileKindName(mode_t mode);
// The same in Russian (Windows-1251).
std::string FileKindNameRu(mode_t mode);

class TInputFile {
 public:
  TInputFile() = default;
  ~TInputFile();
  TInputFile(const TInputFile&) = delete;
  TInputFile& operator=(const TInputFile&) = delete;

  // Opens `path` (links followed) when it is a regular file.
  bool Open(const std::filesystem::path& path);
  // Reads the whole file when it is at most `most` bytes, else TooLarge.
  bool ReadAll(std::string& out, std::uint64_t most);
  // Reads the first `count` bytes (fewer when the file is shorter).
  bool ReadFirst(std::string& out, std::size_t count);

  int Fd() const { return fd_; }
  std::uint64_t Size() const { return size_; }
  TInputFault Fault() const { return fault_; }
  int Errno() const { return errno_; }
  // Why the last Open or ReadAll failed, for a message: English (UTF-8),
  // e.g. "not a regular file (a FIFO)", "Permission denied".
  std::string Reason() const;
  // The same in Russian (Windows-1251); the system's own text is added as
  // the system gives it.
  std::string ReasonRu() const;

 private:
  bool Fail(TInputFault fault, int error);
  void Close();

  int fd_ = -1;
  std::uint64_t size_ = 0;
  mode_t mode_ = 0;
  TInputFault fault_ = TInputFault::None;
  int errno_ = 0;
};

// Opens and reads a whole regular file of at most `most` bytes; false with
// `reason` (UTF-8) otherwise.
bool ReadInputFile(const std::filesystem::path& path, std::uint64_t most, std::string& out,
                   std::string& reason);

}  // namespace orv
