/*
 * Opens a path the user names, refusing anything but a regular file, then reads all of it or a
 * prefix. Open uses a non-blocking open so that a FIFO or device cannot stall it. It then calls
 * fstat, restores blocking reads and records the size. Any failure goes through Fail, which stores
 * a fault kind and errno and closes the descriptor, so later reads return false. Reason and
 * ReasonRu turn the stored fault into English or Windows-1251 text. Open must come before ReadAll
 * or ReadFirst; ReadInputFile chains the two.
 */
#include "model/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "model/Cp1251.h"

namespace orv {

using namespace orv::literals;

// Modes are tested in this order; a mode matching none of the tests gives "a special file".
std::string FileKindName(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISREG(mode)) return "a regular file";
  return "a special file";
}

// Same order and fallback as FileKindName; the _w literals give the Windows-1251 text.
std::string FileKindNameRu(mode_t mode) {
  if (S_ISFIFO(mode)) return std::string("именованный канал (FIFO)"_w);
  if (S_ISCHR(mode)) return std::string("символьное устройство"_w);
  if (S_ISBLK(mode)) return std::string("блочное устройство"_w);
  if (S_ISSOCK(mode)) return std::string("сокет"_w);
  if (S_ISDIR(mode)) return std::string("папка"_w);
  if (S_ISREG(mode)) return std::string("обычный файл"_w);
  return std::string("особый файл"_w);
}

TInputFile::~TInputFile() {
  Close();
}

// Resetting to -1 makes a second call, such as the destructor after Fail, a no-op.
void TInputFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Always returns false so callers can write return Fail(...). Closing makes later reads on this
// object return false, while fault_ and errno_ stay for Reason.
bool TInputFile::Fail(TInputFault fault, int error) {
  fault_ = fault;
  errno_ = error;
  Close();
  return false;
}

// All state is cleared first, so a reused object reports only this open's outcome; mode_ and size_
// stay 0 if the open itself fails.
bool TInputFile::Open(const std::filesystem::path& path) {
  Close();
  fault_ = TInputFault::None;
  errno_ = 0;
  mode_ = 0;
  size_ = 0;
  // O_NONBLOCK keeps the open of a FIFO with no writer from waiting; O_NOCTTY keeps a terminal
  // from becoming the controlling terminal.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd_ < 0) {
    const int e = errno;
    // ENOTDIR (a component of the path is not a folder) counts as a missing file too.
    if (e == ENOENT || e == ENOTDIR) return Fail(TInputFault::Missing, e);
    if (e == EACCES || e == EPERM) return Fail(TInputFault::Denied, e);
    return Fail(TInputFault::System, e);
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return Fail(TInputFault::System, errno);
  mode_ = st.st_mode;
  // errno 0 here: Reason then names the kind of file from mode_ instead of a system error.
  if (!S_ISREG(st.st_mode)) return Fail(TInputFault::NotRegular, 0);
  // Reads of a regular file wait for the disk as they should.
  const int flags = ::fcntl(fd_, F_GETFL);
  // The flag is cleared only when F_GETFL succeeds.
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  // The size is fixed at open; later reads never go past it, so bytes appended afterwards are not
  // read.
  size_ = static_cast<std::uint64_t>(st.st_size);
  return true;
}

bool TInputFile::ReadAll(std::string& out, std::uint64_t most) {
  out.clear();
  if (fd_ < 0) return false;
  // Example: a 2000-byte file with most 1000 fails as TooLarge, closes, and Reason gives "too
  // large (2000 bytes)".
  if (size_ > most) return Fail(TInputFault::TooLarge, 0);
  return ReadFirst(out, static_cast<std::size_t>(size_));
}

bool TInputFile::ReadFirst(std::string& out, std::size_t count) {
  out.clear();
  if (fd_ < 0) return false;
  // The buffer takes the smaller of count and the open-time size: count 4096 on a 100-byte file
  // reads 100 bytes.
  out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(count, size_)));
  std::size_t got = 0;
  while (got < out.size()) {
    // pread at offset got always reads from the file's start, whatever the file position, so each
    // call rereads the same prefix.
    const ssize_t n = ::pread(fd_, out.data() + got, out.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(TInputFault::System, errno);
    if (n == 0) break;  // shortened meanwhile: what there is
    got += static_cast<std::size_t>(n);
  }
  // Trims the buffer when the loop stopped early because the file shrank.
  out.resize(got);
  return true;
}

// Denied and System share the system's text from errno_; the final return covers values outside
// the enum.
std::string TInputFile::Reason() const {
  switch (fault_) {
    case TInputFault::None: return {};
    case TInputFault::NotRegular: return "not a regular file (" + FileKindName(mode_) + ")";
    case TInputFault::TooLarge: return "too large (" + std::to_string(size_) + " bytes)";
    case TInputFault::Missing: return "no such file";
    case TInputFault::Denied:
    case TInputFault::System: return std::strerror(errno_);
  }
  return {};
}

std::string TInputFile::ReasonRu() const {
  switch (fault_) {
    case TInputFault::None: return {};
    case TInputFault::NotRegular:
      return std::string("это не обычный файл, а "_w) + FileKindNameRu(mode_);
    case TInputFault::TooLarge:
      return std::string("файл слишком велик ("_w) + std::to_string(size_) +
             std::string(" байт)"_w);
    case TInputFault::Missing: return std::string("файл не найден"_w);
    case TInputFault::Denied:
      // The system text passes through Utf8ToCp1251 before it joins the Windows-1251 words.
      return std::string("нет прав на чтение ("_w) + Utf8ToCp1251(std::strerror(errno_)) + ")";
    case TInputFault::System:
      return std::string("ошибка системы: "_w) + Utf8ToCp1251(std::strerror(errno_));
  }
  return {};
}

// On failure reason gets the English text. out is cleared only if ReadAll runs, so a failed Open
// leaves it as it was.
bool ReadInputFile(const std::filesystem::path& path, std::uint64_t most, std::string& out,
                   std::string& reason) {
  TInputFile file;
  if (file.Open(path) && file.ReadAll(out, most)) return true;
  reason = file.Reason();
  return false;
}

}  // namespace orv
