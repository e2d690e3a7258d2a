/*
 * Keeps the spool as a file of length-framed records guarded by a FileLock: SpoolRecord appends
 * under an exclusive lock, ReadSpool reads under a shared one, and ReplaySpool feeds records to
 * the caller under an exclusive lock, then removes the file or rewrites what remains. ReadRecords
 * takes no lock itself, so each caller locks first. StoreWriteFailureReason separately probes the
 * store's folder and file to word a failure.
 */
#include "statistics/StatSpool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "model/AtomicFile.h"
#include "model/FileLock.h"
#include "model/UtilsUnit.h"
#include "statistics/StatisticTexts.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

// The length is cast to 32 bits and written big-endian in front: a 5-byte record becomes 9 bytes.
std::string Frame(std::string_view record) {
  return IntToBytesBE(static_cast<std::uint32_t>(record.size())) + std::string(record);
}

std::vector<std::string> ReadRecords(const std::string& spoolFile) {
  std::vector<std::string> records;
  const int fd = ::open(spoolFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return records;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // A read error ends reading like end of file; the bytes already read are still parsed.
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  std::size_t pos = 0;
  // Fewer than 4 trailing bytes cannot hold a length and are dropped as well.
  while (bytes.size() - pos >= 4) {
    const std::uint32_t size = BytesBEToInt(std::string_view(bytes).substr(pos, 4));
    if (size > bytes.size() - pos - 4) break;  // cut short at the end
    records.push_back(bytes.substr(pos + 4, size));
    pos += 4 + size;
  }
  return records;
}

}  // namespace

bool SpoolRecord(const std::string& spoolFile, std::string_view recordBytes) {
  FileLock lock(spoolFile, FileLock::Exclusive);
  const int fd = ::open(spoolFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                        static_cast<mode_t>(NewFileMode(spoolFile)));
  if (fd < 0) return false;
  // A record cut short by an earlier crash would swallow this one: the spool
  // is written anew with the complete records first.
  struct stat st {};
  std::uint64_t complete = 0;
  // Sums the whole frames: records of 10 and 20 bytes give 38, so a 41-byte file is cut back to
  // 38, and O_APPEND then writes at that new end.
  for (const std::string& r : ReadRecords(spoolFile)) complete += 4 + r.size();
  if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) != complete &&
      ::ftruncate(fd, static_cast<off_t>(complete)) != 0) {
    ::close(fd);
    return false;
  }
  const bool ok = WriteAllFd(fd, Frame(recordBytes)) && SyncFile(fd);
  ::close(fd);
  // The folder is synced too, so a newly created spool file's entry survives a crash.
  if (ok) SyncFolderOf(spoolFile);
  return ok;
}

std::vector<std::string> ReadSpool(const std::string& spoolFile) {
  FileLock lock(spoolFile, FileLock::Shared);
  return ReadRecords(spoolFile);
}

bool ReplaySpool(const std::string& spoolFile,
                 const std::function<bool(const std::string& recordBytes)>& add) {
  std::error_code ec;
  // With no spool there is nothing to replay, and no lock is taken.
  if (!fs::exists(spoolFile, ec)) return true;
  FileLock lock(spoolFile, FileLock::Exclusive);
  std::vector<std::string> records = ReadRecords(spoolFile);
  // Stops at the first refusal: with five records and the third refused, two were added.
  std::size_t added = 0;
  while (added < records.size() && add(records[added])) ++added;
  if (added == records.size()) {
    fs::remove(spoolFile, ec);
    return !ec;
  }
  // When the first record is refused, the file is left untouched.
  if (added > 0) {
    // Only what is still to be added stays.
    std::string rest;
    for (std::size_t i = added; i < records.size(); ++i) rest += Frame(records[i]);
    WriteFileAtomic(spoolFile, rest);
  }
  return false;
}

std::string StoreWriteFailureReason(const std::string& storeFile, int code) {
  namespace t = texts;
  std::error_code ec;
  fs::path folder = fs::path(storeFile).parent_path();
  if (folder.empty()) folder = ".";
  // The causes are checked in this order, and the first that matches is returned.
  if (!fs::is_directory(folder, ec)) return std::string(t::kReasonNoFolder);
  if (fs::is_directory(storeFile, ec)) return std::string(t::kReasonFolderInPlace);
  if (fs::exists(storeFile, ec) && ::access(storeFile.c_str(), W_OK) != 0)
    return std::string(t::kReasonFileReadOnly);
  if (::access(folder.c_str(), W_OK) != 0) return std::string(t::kReasonFolderReadOnly);
  struct statvfs vfs {};
  // f_bavail counts blocks free to unprivileged writers, so 0 means the disk has no room left for
  // them.
  if (::statvfs(folder.c_str(), &vfs) == 0 && vfs.f_bavail == 0)
    return std::string(t::kReasonDiskFull);
  return std::string(t::kReasonOther) + " " + std::to_string(code);
}

}  // namespace orv
