/*
 * Reads and writes the files behind formula and OLE attachments, whose bytes are the object
 * followed by a 4-byte trailer holding Height then Width, each 16 bits with the high byte first.
 * SplitObjectFile and JoinObjectFile move between file bytes and a TObjectFile, and ReadObjectFile
 * and WriteObjectFile wrap them with disk access. Reads go through ReadWhole, which takes only
 * regular files. Writes skip a file that already holds the same bytes and otherwise go through
 * WriteFileAtomic. CopyAttachmentTo, AttachmentReadable and FillIn serve the editor's saving and
 * its messages.
 */
#include "editing/AttachFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "editing/TestList.h"
#include "model/AtomicFile.h"

namespace orv {

namespace {

// The whole content of a regular file; false when it cannot be read.
bool ReadWhole(const std::string& path, std::string& out) {
  // out is cleared before reading, so after a failed read it may hold part of the file. A read
  // interrupted by a signal (EINTR) is retried.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // The regular-file check makes a folder or device read as a failure rather than as content.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  out.clear();
  char buffer[65536];
  while (ok) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
    } else if (n == 0) {
      break;
    } else {
      out.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return ok;
}

// Two bytes, high first: 0x01 0x2C gives 300. The caller must keep at + 1 inside bytes.
std::uint16_t Word(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) << 8 |
                                    static_cast<unsigned char>(bytes[at + 1]));
}

}  // namespace

TObjectSize SizeFromTrailer(std::string_view fileBytes) {
  if (fileBytes.size() < kSizeTrailerLength) return {};
  // The trailer is the last 4 bytes. Height comes from the first two and Width from the next two,
  // the order SizeTrailer writes.
  const std::size_t at = fileBytes.size() - kSizeTrailerLength;
  TObjectSize size;
  size.Height = Word(fileBytes, at);
  size.Width = Word(fileBytes, at + 2);
  return size;
}

std::string SizeTrailer(TObjectSize size) {
  std::string t(kSizeTrailerLength, '\0');
  t[0] = static_cast<char>(size.Height >> 8);
  t[1] = static_cast<char>(size.Height & 0xFF);
  t[2] = static_cast<char>(size.Width >> 8);
  t[3] = static_cast<char>(size.Width & 0xFF);
  return t;
}

TObjectFile SplitObjectFile(std::string_view fileBytes) {
  TObjectFile f;
  // A file shorter than a trailer is all object and keeps the 0 x 0 size of a fresh TObjectFile.
  if (fileBytes.size() < kSizeTrailerLength) {
    f.Object = std::string(fileBytes);
    return f;
  }
  // The object drops the trailer, so JoinObjectFile later gives the file exactly one trailer
  // again.
  f.Object = std::string(fileBytes.substr(0, fileBytes.size() - kSizeTrailerLength));
  f.Size = SizeFromTrailer(fileBytes);
  return f;
}

std::string JoinObjectFile(const TObjectFile& object) {
  return object.Object + SizeTrailer(object.Size);
}

bool ReadObjectFile(const std::string& path, TObjectFile& out) {
  std::string bytes;
  if (!ReadWhole(path, bytes)) return false;
  out = SplitObjectFile(bytes);
  return true;
}

bool WriteObjectFile(const std::string& path, const TObjectFile& object) {
  const std::string bytes = JoinObjectFile(object);
  std::string now;
  // An unreadable or different file falls through to the atomic write. Identical content is not
  // rewritten.
  if (ReadWhole(path, now) && now == bytes) return true;
  return WriteFileAtomic(path, bytes);
}

bool CopyAttachmentTo(const std::string& source, const std::string& target) {
  // A folder where the copy goes cannot be replaced by a file.
  std::error_code ec;
  // is_directory errors land in ec and read as "not a folder".
  if (std::filesystem::is_directory(target, ec)) return false;
  return CopyFileAtomic(source, target);
}

bool AttachmentReadable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return ok;
}

std::string FillIn(std::string_view text, std::string_view first, std::string_view second) {
  std::string out(text);
  std::size_t from = 0;
  // The search resumes after the inserted argument, so a "%s" inside it stays: "a %s b %s" with
  // "x%s" and "y" gives "a x%s b y". A second "%s" is replaced by the empty default when no second
  // argument is given.
  for (std::string_view arg : {first, second}) {
    const std::size_t at = out.find("%s", from);
    if (at == std::string::npos) break;
    out.replace(at, 2, arg);
    from = at + arg.size();
  }
  return out;
}

}  // namespace orv
