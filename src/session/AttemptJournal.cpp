/*
 * Keeps a crash journal of a test attempt and judges it again after a crash. TJournalingSource
 * wraps a question source and, as the engine calls it, appends Start, Plan, Asked, Judged,
 * Outcome, Break and Time records through TAttemptJournal to a file named after the process id and
 * held under an exclusive flock. Each record is a 4-byte little-endian body length, the body's
 * CRC-32, then a kind byte, the write time and the fields that TJournalFields encodes and
 * TFieldReader decodes. At a later start, FindOrphanJournals takes the unlocked journals and
 * ReadJournal/ParseJournal turn one into a TJournalReplay. Rejudge then replays its answers
 * through a headless engine to rebuild the attempt's state, and the attempt is either resumed
 * through Adopt and SetResume or stored as interrupted.
 */
#include "session/AttemptJournal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "model/AtomicFile.h"
#include "model/Cp1251.h"
#include "model/Random.h"
#include "session/AnswersModel.h"
#include "session/ScriptedTaker.h"
#include "session/SessionTexts.h"
#include "session/SessionTypes.h"

namespace orv {

namespace fs = std::filesystem;
using namespace orv::literals;

namespace {

using session_texts::kBreakNote;
using session_texts::kBreakNoteCounted;
// The reasons StoredReason puts into an interrupted attempt's log, one for each resume choice that
// is not taken.
constexpr std::string_view kReasonChanged =
    "Тест изменился после сбоя: попытка не может быть продолжена"_w;
constexpr std::string_view kReasonForbidden =
    "Продолжение попытки после сбоя запрещено настройками"_w;
constexpr std::string_view kReasonDeclined = "Попытка после сбоя сохранена как прерванная"_w;
constexpr std::string_view kReasonInvalid =
    "Журнал попытки не согласуется с тестом: засчитаны только ответы, проверенные по тесту"_w;
// The notes JournalAsideNote fills with the journal's path and the name it was renamed to, one for
// each TJournalRead result that sets a journal aside.
constexpr std::string_view kAsideTooLarge =
    "Журнал прерванной попытки \"%s\" больше 4 МБ: он не прочитан и отложен как \"%s\"."_w;
constexpr std::string_view kAsideNotRegular =
    "Журнал прерванной попытки \"%s\" не является обычным файлом: он не прочитан и отложен "
    "как \"%s\"."_w;
constexpr std::string_view kAsideUnreadable =
    "Журнал прерванной попытки \"%s\" не читается: он отложен как \"%s\"."_w;

// The largest record: a question's answer with its texts is far smaller.
constexpr std::uint32_t kMaxRecord = 1U << 20;
// Ranges of the fields. The login fields take at most 250 characters; a
// question has at most 255 answers and a test at most 65,535 questions; an
// attempt's seconds stay below 31 days.
constexpr std::size_t kMaxPath = 4096;
constexpr std::size_t kMaxLoginField = 250;
constexpr std::size_t kMaxCaption = 1024;
constexpr std::size_t kMaxTitle = 65535;
constexpr std::size_t kMaxTyped = 65535;
constexpr std::int64_t kMaxAnswers = 255;
constexpr std::int64_t kMaxQuestions = 65535;
constexpr std::int64_t kMaxSeconds = 31 * 24 * 3600;
// The upper bound for record, start and test times read back, in seconds since 1970.
constexpr std::int64_t kMaxEpoch = std::int64_t{1} << 40;

// zlib's crc32 takes its length as uInt, so the buffer is fed in pieces of at most 2^30 bytes: 3
// GiB would go in as three calls of 1 GiB each, continuing one running CRC.
std::uint32_t Crc32(const void* data, std::size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  const auto* p = static_cast<const Bytef*>(data);
  while (size > 0) {
    const uInt chunk = static_cast<uInt>(std::min<std::size_t>(size, 1U << 30));
    crc = crc32(crc, p, chunk);
    p += chunk;
    size -= chunk;
  }
  return static_cast<std::uint32_t>(crc);
}

// Little-endian, least significant byte first: 0x01020304 is written as 04 03 02 01; GetU32 reads
// the same order back.
void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint32_t GetU32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Reads the fields of one record. Any overrun or value out of its range
// makes the record bad; the first reason is kept.
class TFieldReader {
 public:
  explicit TFieldReader(std::string_view bytes) : bytes_(bytes) {}
  // Eight little-endian bytes, the inverse of TJournalFields::Int. A short read returns Fail's 0,
  // and because Fail moves pos_ to the end, every later read fails as well.
  std::int64_t Int() {
    if (bytes_.size() - pos_ < 8) return Fail("the record ends early");
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
      v |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[pos_ + i])) << (8 * i);
    pos_ += 8;
    return static_cast<std::int64_t>(v);
  }
  // Out of range gives 0, which may itself lie in [least, most], so a caller must check Good or Ok
  // before trusting the value.
  std::int64_t In(std::int64_t least, std::int64_t most, const char* what) {
    const std::int64_t v = Int();
    if (v < least || v > most) return Fail(std::string(what) + " out of range");
    return v;
  }
  std::int32_t In32(std::int64_t least, std::int64_t most, const char* what) {
    return static_cast<std::int32_t>(In(least, most, what));
  }
  // A length with the top bit set reads as negative and is rejected, as is one longer than the
  // bytes left or than `most`; the string is copied out of the record.
  std::string Str(std::size_t most, const char* what) {
    const std::int64_t n = Int();
    if (n < 0 || static_cast<std::uint64_t>(n) > bytes_.size() - pos_ ||
        static_cast<std::uint64_t>(n) > most) {
      Fail(std::string(what) + ": bad length");
      return {};
    }
    std::string s(bytes_.substr(pos_, static_cast<std::size_t>(n)));
    pos_ += static_cast<std::size_t>(n);
    return s;
  }
  // Each field is checked against its own range only; a second of 60 is allowed.
  LocalDateTime Moment() {
    LocalDateTime t;
    t.Year = In32(1970, 9999, "year");
    t.Month = In32(1, 12, "month");
    t.Day = In32(1, 31, "day");
    t.Hour = In32(0, 23, "hour");
    t.Minute = In32(0, 59, "minute");
    t.Second = In32(0, 60, "second");
    t.Millisecond = In32(0, 999, "millisecond");
    return t;
  }
  // Order holds up to 255 answer indices, each 0..254; Selected holds places within Order, so with
  // an order count of 4 the selected count is at most 4 and each place is 0..3. The loops stop at
  // the first failure.
  TGivenAnswer Given() {
    TGivenAnswer given;
    const std::int64_t order = In(0, kMaxAnswers, "answer count");
    for (std::int64_t i = 0; i < order && ok_; ++i)
      given.Order.push_back(In32(0, kMaxAnswers - 1, "answer index"));
    const std::int64_t selected = In(0, order, "selected count");
    for (std::int64_t i = 0; i < selected && ok_; ++i)
      given.Selected.push_back(In32(0, order - 1, "selected place"));
    given.Typed = Str(kMaxTyped, "typed answer");
    return given;
  }
  // A real number as "%La" text, within [least, most].
  long double Real(long double least, long double most, const char* what) {
    // The text must be non-empty and parse completely; errno is cleared first so that an overflow
    // reported by strtold is seen.
    const std::string text = Str(64, what);
    if (!ok_) return 0;
    char* end = nullptr;
    errno = 0;
    const long double v = std::strtold(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || errno != 0 || !std::isfinite(v) ||
        v < least || v > most) {
      Fail(std::string(what) + " out of range");
      return 0;
    }
    return v;
  }
  // Good means no read has failed so far; Ok also needs every byte of the record consumed, so a
  // record with trailing bytes is bad.
  bool Good() const { return ok_; }
  bool Ok() const { return ok_ && pos_ == bytes_.size(); }
  const std::string& Why() const { return why_; }
  // Returns 0 so that value-returning readers can `return Fail(...)`; only the first reason is
  // kept.
  std::int64_t Fail(std::string why) {
    if (ok_) why_ = std::move(why);
    ok_ = false;
    pos_ = bytes_.size();
    return 0;
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
  bool ok_ = true;
  std::string why_;
};

// Hexadecimal float text, so that strtold in TFieldReader::Real gets back exactly the same long
// double.
std::string RealText(long double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%La", v);
  return buf;
}

// Eight integers in the order ReadSettings reads them; the flags become 0 or 1.
std::string SettingsText(const TTestSettings& s) {
  TJournalFields f;
  f.Int(s.GlobalTimeLimit).Int(s.TimeLimitForAlTest).Int(s.NoLimitForInput).Int(s.QuestsCount);
  f.Int(s.QuestsByOrder).Int(s.AnswersByOrder).Int(s.ShowRightAnswer).Int(s.MissedCount);
  return f.Bytes();
}

// The settings as the attempt began, noted for a reader and never used: any
// value of its type may have come from a test.
TTestSettings ReadSettings(TFieldReader& r) {
  TTestSettings s;
  s.GlobalTimeLimit = r.In32(INT32_MIN, INT32_MAX, "time limit");
  s.TimeLimitForAlTest = r.In(0, 1, "flag") != 0;
  s.NoLimitForInput = r.In(0, 1, "flag") != 0;
  s.QuestsCount = r.In32(INT32_MIN, INT32_MAX, "question count");
  s.QuestsByOrder = r.In(0, 1, "flag") != 0;
  s.AnswersByOrder = r.In(0, 1, "flag") != 0;
  s.ShowRightAnswer = r.In32(INT32_MIN, INT32_MAX, "right-answer seconds");
  s.MissedCount = r.In32(INT32_MIN, INT32_MAX, "skip count");
  return s;
}

// A name with an embedded NUL would be cut short when passed to open as a C string.
bool HasNul(std::string_view s) {
  return s.find('\0') != std::string_view::npos;
}

// The current clock's time, a space, the text and CRLF.
std::string LogLine(std::string_view text) {
  std::string line = StatTimeText(CurrentClock().Now());
  line += ' ';
  line += text;
  line += "\r\n";
  return line;
}

// Loops over partial writes and retries on EINTR; any other error returns false with errno set.
bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// One file per running process; FindOrphanJournals matches the same prefix and extension.
std::string JournalName(long pid) {
  return std::string(kJournalPrefix) + std::to_string(pid) + std::string(kJournalExtension);
}

// Opens a file for reading only when it is a regular file: a link is not
// followed, and a FIFO or a device is never waited on or read.
int OpenRegular(const std::string& path, struct stat& st, bool& notRegular) {
  notRegular = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    // With O_NOFOLLOW a symbolic link fails with ELOOP, so it counts as not regular; for other
    // errors errno is left for the caller's message.
    notRegular = errno == ELOOP;
    return -1;
  }
  // O_NONBLOCK lets a FIFO open without waiting; it is then turned away here by fstat.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    notRegular = true;
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

// Wall-clock seconds since 1970, used for record times and so for the length of a break.
std::int64_t JournalNow() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

// Identifies a test file by size, modification time and CRC-32 of its bytes; false when it cannot
// be opened as a regular file or yields fewer bytes than fstat reported.
bool IdentifyTest(const std::string& fileName, TTestIdentity& identity) {
  struct stat st {};
  bool notRegular = false;
  const int fd = OpenRegular(fileName, st, notRegular);
  if (fd < 0) return false;
  // Cleared first, so a false return never leaves half of an old identity mixed with a new one.
  identity = TTestIdentity{};
  // The system's seconds since 1970 (the file-system clock of the standard
  // library counts from another epoch).
  identity.MTime = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  uLong crc = crc32(0L, Z_NULL, 0);
  std::int64_t size = 0;
  std::vector<char> buf(65536);
  // The size the file had when opened: a file that grows meanwhile ends there.
  while (size < st.st_size) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::int64_t>(st.st_size - size, 65536));
    const ssize_t n = ::read(fd, buf.data(), want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    crc = crc32(crc, reinterpret_cast<const Bytef*>(buf.data()), static_cast<uInt>(n));
    size += n;
  }
  ::close(fd);
  // A file that shrank or failed to read midway gives no identity.
  if (size != st.st_size) return false;
  identity.Size = size;
  identity.Crc = static_cast<std::uint32_t>(crc);
  return true;
}

// --- Fields ---

TJournalFields& TJournalFields::Int(std::int64_t v) {
  const auto u = static_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i) bytes_ += static_cast<char>((u >> (8 * i)) & 0xFF);
  return *this;
}

// A length prefix, then the raw bytes with no terminator, as TFieldReader::Str expects.
TJournalFields& TJournalFields::Str(std::string_view v) {
  Int(static_cast<std::int64_t>(v.size()));
  bytes_ += v;
  return *this;
}

// The same seven fields in the same order as TFieldReader::Moment.
TJournalFields& TJournalFields::Moment(const LocalDateTime& t) {
  return Int(t.Year).Int(t.Month).Int(t.Day).Int(t.Hour).Int(t.Minute).Int(t.Second).Int(
      t.Millisecond);
}

// The layout TFieldReader::Given reads: order count and indices, selected count and places, typed
// text.
TJournalFields& TJournalFields::Given(const TGivenAnswer& given) {
  Int(static_cast<std::int64_t>(given.Order.size()));
  for (std::int32_t i : given.Order) Int(i);
  Int(static_cast<std::int64_t>(given.Selected.size()));
  for (std::int32_t i : given.Selected) Int(i);
  return Str(given.Typed);
}

// --- Writing ---

TAttemptJournal::~TAttemptJournal() {
  // The file stays on disk; closing drops the flock, so a later start can find it as an orphan.
  if (fd_ >= 0) ::close(fd_);
}

// Opens this process's journal, truncating a stale file of the same pid, and locks it without
// waiting; an existing descriptor is replaced only once the new one holds the lock.
bool TAttemptJournal::Create(const std::string& folder, std::string& error) {
  const fs::path path = fs::path(folder) / JournalName(static_cast<long>(::getpid()));
  // Names and answers: private, whatever the folder's other files are.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                        static_cast<mode_t>(NewFileMode(path) & 0600));
  if (fd < 0) {
    error = path.string() + ": " + std::strerror(errno);
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error = path.string() + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  path_ = path.string();
  return true;
}

// Takes over an orphan for going on: its file is renamed to this process's journal name, then
// written through the orphan's own descriptor, which FindOrphanJournals opened read-write.
// validBytes is the parsed length, ParseJournal's ValidBytes.
bool TAttemptJournal::Adopt(TOrphanJournal&& orphan, std::uint64_t validBytes,
                            const std::string& folder, std::string& error) {
  const fs::path path = fs::path(folder) / JournalName(static_cast<long>(::getpid()));
  std::error_code ec;
  // When the orphan already has this process's name there is nothing to rename.
  if (path.string() != orphan.Path()) fs::rename(orphan.Path(), path, ec);
  if (ec) {
    error = orphan.Path() + ": " + ec.message();
    return false;
  }
  // The orphan's descriptor holds the lock: write through it. A torn tail
  // goes first, or the records after it could never be read.
  const int fd = orphan.ReleaseFd();
  // O_NONBLOCK from the orphan's opening is cleared and O_APPEND set, so every write lands after
  // the truncated end; fdatasync makes the truncation durable before records follow it.
  const int flags = fd < 0 ? -1 : ::fcntl(fd, F_GETFL);
  if (fd < 0 || flags < 0 || ::ftruncate(fd, static_cast<off_t>(validBytes)) != 0 ||
      ::fcntl(fd, F_SETFL, (flags & ~O_NONBLOCK) | O_APPEND) != 0 || ::fdatasync(fd) != 0) {
    error = path.string() + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  path_ = path.string();
  return true;
}

// The record is the body length, the body's CRC and the body: kind byte, 8-byte time, then the
// fields. Fields of 16 bytes give a 25-byte body and a 33-byte record. With sync false the record
// is only flushed by a later synced append.
bool TAttemptJournal::Append(TJournalKind kind, const std::string& fields, bool sync) {
  if (fd_ < 0) return false;
  std::string body;
  body += static_cast<char>(kind);
  body += TJournalFields().Int(JournalNow()).Bytes();
  body += fields;
  std::string record;
  PutU32(record, static_cast<std::uint32_t>(body.size()));
  PutU32(record, Crc32(body.data(), body.size()));
  record += body;
  if (!WriteAll(fd_, record) || (sync && ::fdatasync(fd_) != 0)) {
    // A journal that misses a record would resume wrongly: stop writing.
    ::close(fd_);
    fd_ = -1;
    std::error_code ec;
    // Once the descriptor is -1, every later Append returns false at once, and the removed file
    // can no longer be offered for going on.
    fs::remove(path_, ec);
    return false;
  }
  return true;
}

// The file is removed before the descriptor closes, so the lock is held until the name is gone and
// no other process can take it meanwhile.
void TAttemptJournal::Remove() {
  if (!path_.empty()) {
    std::error_code ec;
    fs::remove(path_, ec);
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
}

// --- Orphans ---

TOrphanJournal::TOrphanJournal(TOrphanJournal&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_) {
  other.fd_ = -1;
}

TOrphanJournal& TOrphanJournal::operator=(TOrphanJournal&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    path_ = std::move(other.path_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

TOrphanJournal::~TOrphanJournal() {
  if (fd_ >= 0) ::close(fd_);
}

// The caller now owns the descriptor; the destructor will not close it.
int TOrphanJournal::ReleaseFd() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void TOrphanJournal::Remove() {
  std::error_code ec;
  if (!path_.empty()) fs::remove(path_, ec);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Renamed while the lock is still held; on failure the returned name is empty and `error` says
// why.
std::string TOrphanJournal::SetAside(std::string& error) {
  const std::string aside = SetJournalAside(path_, error);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  return aside;
}

// Lists the journal files of the folder, oldest write first (ties by path), and returns those
// whose lock could be taken, each holding its descriptor and lock.
std::vector<TOrphanJournal> FindOrphanJournals(const std::string& folder) {
  std::vector<std::pair<fs::file_time_type, fs::path>> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(kJournalPrefix) || !name.ends_with(kJournalExtension)) continue;
    std::error_code ec2;
    // Symbolic links and non-regular entries are skipped.
    if (!it->is_regular_file(ec2) || it->is_symlink(ec2)) continue;
    found.emplace_back(it->last_write_time(ec2), it->path());
  }
  std::sort(found.begin(), found.end());
  std::vector<TOrphanJournal> result;
  for (const auto& [time, path] : found) {
    // Opened read-write so that Adopt can write through this descriptor; fstat is repeated on the
    // open file because the entry may have changed since it was listed.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) continue;
    struct stat st {};
    // A running program holds its journal's lock.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      continue;
    }
    result.emplace_back(path.string(), fd);
  }
  return result;
}

std::string SetJournalAside(const std::string& path, std::string& error) {
  // Tries the path with the aside extension, then .1 up to .999; symlink_status lets a dangling
  // link count as taken.
  std::string aside = path + std::string(kJournalAsideExtension);
  for (int n = 1; n < 1000; ++n) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(aside, ec))) break;
    aside = path + std::string(kJournalAsideExtension) + "." + std::to_string(n);
  }
  // The name is new: a rename never replaces a file here.
  if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) != 0) {
    error = path + ": " + std::strerror(errno);
    return {};
  }
  return aside;
}

std::string JournalAsideNote(TJournalRead why, const std::string& path,
                             const std::string& asidePath) {
  // Too large and not regular have notes of their own; every other result gets the unreadable
  // note. Both paths go through Utf8ToCp1251 before formatting.
  const std::string_view format = why == TJournalRead::TooLarge     ? kAsideTooLarge
                                  : why == TJournalRead::NotRegular ? kAsideNotRegular
                                                                    : kAsideUnreadable;
  return FormatText(format, Utf8ToCp1251(path), Utf8ToCp1251(asidePath));
}

// --- Reading ---

TJournalRead ReadJournal(const std::string& path, TJournalReplay& replay, std::string& error) {
  // The replay is reset even on failure, so a caller never sees values from an earlier journal.
  replay = TJournalReplay{};
  struct stat st {};
  bool notRegular = false;
  const int fd = OpenRegular(path, st, notRegular);
  if (fd < 0) {
    error = path + ": " + (notRegular ? std::string("not a regular file") : std::strerror(errno));
    return notRegular ? TJournalRead::NotRegular : TJournalRead::Failed;
  }
  // The size from fstat is checked before anything is allocated; the read then stops at that size,
  // and a file that shrank yields only the bytes that came.
  if (static_cast<std::uint64_t>(st.st_size) > kMaxJournalBytes) {
    ::close(fd);
    error = path + ": " + std::to_string(st.st_size) + " bytes, more than " +
            std::to_string(kMaxJournalBytes);
    return TJournalRead::TooLarge;
  }
  std::string data(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < data.size()) {
    const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = path + ": " + std::strerror(errno);
      ::close(fd);
      return TJournalRead::Failed;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  data.resize(got);
  const TJournalRead read = ParseJournal(data, replay, error);
  // Parse errors are given the path as a prefix, as the read errors above already are.
  if (read != TJournalRead::Read) error = path + ": " + error;
  return read;
}

// Reads records until the first bad one. A short header, a bad length or a bad CRC ends the read
// as a torn tail; a whole record whose fields or sequence do not fit sets Invalid. ValidBytes is
// the end of the last good record. The result is Read when a start record was accepted, otherwise
// NoStart or TooLarge.
TJournalRead ParseJournal(std::string_view data, TJournalReplay& replay, std::string& error) {
  replay = TJournalReplay{};
  if (data.size() > kMaxJournalBytes) {
    error = "more than " + std::to_string(kMaxJournalBytes) + " bytes";
    return TJournalRead::TooLarge;
  }
  std::size_t pos = 0;
  bool started = false;
  // The question judged last and not yet confirmed by its outcome record.
  std::int32_t judgedOpen = -1;
  TAskResult judgedResult = arNone;
  // Each record is read into small values and added only when whole and
  // possible: nothing already read is copied again (linear in the size).
  while (pos < data.size()) {
    if (data.size() - pos < 8) break;
    const auto* head = reinterpret_cast<const unsigned char*>(data.data() + pos);
    const std::uint32_t length = GetU32(head);
    const std::uint32_t crc = GetU32(head + 4);
    // A body holds at least the kind byte and the 8-byte time, hence 9.
    if (length < 9 || length > kMaxRecord || data.size() - pos - 8 < length) break;
    const std::string_view body(data.data() + pos + 8, length);
    if (Crc32(body.data(), body.size()) != crc) break;
    const auto kind = static_cast<TJournalKind>(body[0]);
    TFieldReader r(body.substr(1));
    // Read before the kind is looked at; it is kept as LastWritten only if the whole record is
    // accepted.
    const std::int64_t written = r.In(0, kMaxEpoch, "record time");
    // `started` becomes true only after an accepted record, and the first accepted record can only
    // be a start.
    if (!started && kind != TJournalKind::Start) {
      replay.Invalid = "the first record is not a start";
      break;
    }
    // The attempt's seconds only go forward.
    const auto seconds = [&] {
      const std::int32_t s = r.In32(0, kMaxSeconds, "seconds");
      if (r.Good() && s < replay.ElapsedSeconds) r.Fail("the seconds go back");
      return s;
    };
    switch (kind) {
      case TJournalKind::Start: {
        if (started) {
          r.Fail("a second start");
          break;
        }
        // A journal written with another version of the layout is refused as a whole.
        if (r.Int() != kJournalVersion) {
          r.Fail("another layout of the journal");
          break;
        }
        TJournalStart s;
        s.TestFile = r.Str(kMaxPath, "test file");
        if (s.TestFile.empty() || HasNul(s.TestFile)) r.Fail("test file: bad name");
        s.Test.Size = r.In(0, INT64_MAX, "test size");
        s.Test.MTime = r.In(INT32_MIN, kMaxEpoch, "test time");
        s.Test.Crc = static_cast<std::uint32_t>(r.In(0, UINT32_MAX, "test CRC"));
        s.Title = r.Str(kMaxTitle, "title");
        s.Taker.FIOCaption = r.Str(kMaxCaption, "caption");
        s.Taker.FIO = r.Str(kMaxLoginField, "name");
        s.Taker.OtherInfoCaption = r.Str(kMaxCaption, "caption");
        s.Taker.OtherInfo = r.Str(kMaxLoginField, "additional field");
        s.Seed = static_cast<std::uint64_t>(r.Int());
        s.Settings = ReadSettings(r);
        s.BonusSystem = r.In32(0, INT32_MAX, "bonus");
        s.StartTime = r.In(0, kMaxEpoch, "start time");
        s.StartedAt = r.Moment();
        // The start is kept only when every field read and fit; otherwise the reader's reason
        // becomes Invalid below.
        if (!r.Ok()) break;
        replay.Start = std::move(s);
        break;
      }
      case TJournalKind::Plan: {
        if (replay.Planned) {
          r.Fail("a second plan");
          break;
        }
        // The reserve is bounded by kMaxQuestions, so a bad length cannot ask for much memory.
        const std::int64_t n = r.In(0, kMaxQuestions, "plan length");
        std::vector<std::int32_t> plan;
        plan.reserve(static_cast<std::size_t>(n));
        for (std::int64_t i = 0; i < n && r.Good(); ++i)
          plan.push_back(r.In32(0, kMaxQuestions - 1, "planned question"));
        (void)r.In(0, kMaxEpoch, "draws");
        if (!r.Ok()) break;
        replay.Plan = std::move(plan);
        replay.Planned = true;
        break;
      }
      case TJournalKind::Asked: {
        const std::int32_t index = r.In32(0, kMaxQuestions - 1, "question");
        (void)r.In(0, kMaxEpoch, "draws");
        const LocalDateTime at = r.Moment();
        if (!r.Ok()) break;
        // Only one question may be open at a time.
        if (replay.AskedOpen >= 0) {
          r.Fail("a question asked while another is open");
          break;
        }
        // A question judged without its outcome record (the program was lost
        // on the right answer) counts as settled, and the attempt went on.
        judgedOpen = -1;
        replay.AskedOpen = index;
        replay.OpenAskedAt = at;
        // No time left is known for the new question until a Time record comes.
        replay.OpenSecondsLeft = -1;
        break;
      }
      case TJournalKind::Judged: {
        TJournalAnswer a;
        // The range admits the values between the two outcomes; the check after the read narrows
        // it to exactly these two.
        a.Result = static_cast<TAskResult>(r.In(arAnswered, arQuestTimeOut, "outcome"));
        a.QuestIndex = r.In32(0, kMaxQuestions - 1, "question");
        a.Given = r.Given();
        (void)r.Str(kMaxRecord, "answer text");
        (void)r.Real(0, 1, "score");
        a.ElapsedSeconds = seconds();
        a.SettledAt = r.Moment();
        if (!r.Ok()) break;
        if (a.Result != arAnswered && a.Result != arQuestTimeOut) {
          r.Fail("not an outcome of a judged question");
          break;
        }
        // The answer must belong to the question asked last and still open.
        if (replay.AskedOpen < 0 || a.QuestIndex != replay.AskedOpen) {
          r.Fail("an answer to a question not asked");
          break;
        }
        a.AskedAt = replay.OpenAskedAt;
        // Remembered until the Outcome record confirms it; the answer itself is already kept here.
        judgedOpen = a.QuestIndex;
        judgedResult = a.Result;
        replay.ElapsedSeconds = a.ElapsedSeconds;
        replay.AskedOpen = -1;
        replay.OpenSecondsLeft = -1;
        replay.Answers.push_back(std::move(a));
        break;
      }
      case TJournalKind::Outcome: {
        const auto result = static_cast<TAskResult>(r.In(arAnswered, arQuestTimeOut, "outcome"));
        const std::int32_t index = r.In32(0, kMaxQuestions - 1, "question");
        const auto state = static_cast<TQuestState>(r.In(qsNew, qsUnreadable, "slot state"));
        (void)r.In(INT32_MIN, INT32_MAX, "mark");
        (void)r.Real(-1e30L, 1e30L, "score sum");
        const std::int32_t elapsed = seconds();
        const LocalDateTime at = r.Moment();
        if (!r.Ok()) break;
        // A skip is kept as an answer with no given answer; it must close the open question.
        if (result == arSkipped) {
          if (state != qsSkipped || replay.AskedOpen < 0 || index != replay.AskedOpen) {
            r.Fail("a skip of a question not asked");
            break;
          }
          TJournalAnswer a;
          a.Result = arSkipped;
          a.QuestIndex = index;
          a.ElapsedSeconds = elapsed;
          a.AskedAt = replay.OpenAskedAt;
          a.SettledAt = at;
          replay.Answers.push_back(std::move(a));
          replay.AskedOpen = -1;
          replay.OpenSecondsLeft = -1;
        } else if (result == arAnswered || result == arQuestTimeOut) {
          // An answer is journaled, with what was given, before its outcome.
          if (state != qsAnswered || index != judgedOpen || result != judgedResult) {
            r.Fail("an outcome without its answer");
            break;
          }
        } else {
          r.Fail("not an outcome that is journaled");
          break;
        }
        // The outcome settles the judged question whichever branch accepted it.
        judgedOpen = -1;
        replay.ElapsedSeconds = elapsed;
        break;
      }
      case TJournalKind::Break: {
        TJournalBreak b;
        // The same ceiling as BreakSeconds gives.
        b.Seconds = r.In32(0, INT32_MAX / 2, "break");
        b.Counted = r.In(0, 1, "flag") != 0;
        b.At = r.Moment();
        if (!r.Ok()) break;
        if (replay.AskedOpen >= 0) {
          r.Fail("a break while a question is open");
          break;
        }
        // The number of answers before the break, which TJudgeAgain::NoteBreaks uses to place its
        // log line.
        b.Before = replay.Answers.size();
        replay.Breaks.push_back(b);
        break;
      }
      case TJournalKind::Time: {
        const std::int32_t elapsed = seconds();
        const std::int32_t left = r.In32(-1, kMaxSeconds, "seconds left");
        if (!r.Ok()) break;
        replay.ElapsedSeconds = elapsed;
        // Seconds left are kept only while a question is open; they become the question's own time
        // on going on.
        if (replay.AskedOpen >= 0) replay.OpenSecondsLeft = left;
        break;
      }
      default: r.Fail("an unknown record");
    }
    // A reader that is still Good yet not Ok left trailing bytes, hence the fallback reason;
    // records are numbered from 1.
    if (!r.Ok()) {
      if (replay.Invalid.empty())
        replay.Invalid = "record " + std::to_string(replay.Records + 1) + ": " +
                         (r.Why().empty() ? std::string("more bytes than its fields") : r.Why());
      break;
    }
    replay.LastWritten = written;
    ++replay.Records;
    started = true;
    pos += 8 + length;
  }
  // Bytes left after the last good record count as a torn tail only when no record was refused;
  // Adopt cuts them off.
  replay.TornTail = pos < data.size() && replay.Invalid.empty();
  replay.ValidBytes = pos;
  if (!started) {
    error = replay.Invalid.empty() ? "no valid start record" : replay.Invalid;
    return TJournalRead::NoStart;
  }
  return TJournalRead::Read;
}

// --- The journaling source ---

TJournalingSource::TJournalingSource(TQuestionSource& inner, TSessionEngine& engine,
                                     TAttemptJournal& journal, TJournalStart start)
    : inner_(inner), engine_(engine), journal_(journal), start_(std::move(start)) {
  engine_.SetTickObserver([this] { Tick(); });
  engine_.SetJudgedObserver(
      [this](TAskResult result, const std::string& text, long double score,
             const TGivenAnswer& given) { Judged(result, text, score, given); });
}

TJournalingSource::~TJournalingSource() {
  engine_.SetTickObserver({});
  engine_.SetJudgedObserver({});
}

void TJournalingSource::Judged(TAskResult result, const std::string& answerText, long double score,
                               const TGivenAnswer& given) {
  // Before the right answer appears: a test-taker who saw it cannot have
  // the question asked again. The answer as it was left is what counts on
  // going on; its text and score are for a reader.
  if (result != arAnswered && result != arQuestTimeOut) return;
  TJournalFields f;
  // current_ is the question NextQuestion fetched last; the score goes as hexadecimal text so it
  // reads back exactly.
  f.Int(static_cast<std::int64_t>(result)).Int(current_).Given(given).Str(answerText);
  f.Str(RealText(score)).Int(engine_.ElapsedSeconds()).Moment(CurrentClock().Now());
  journal_.Append(TJournalKind::Judged, f.Bytes(), true);
}

// Must come before BeginAttempt: then no Start or Plan record is written, and planning writes a
// Break record instead.
void TJournalingSource::SetResume(std::uint64_t draws, std::int32_t breakSeconds,
                                  bool breakCounts) {
  resuming_ = true;
  resumeDraws_ = draws;
  breakSeconds_ = breakSeconds;
  breakCounts_ = breakCounts;
}

TAttemptStart TJournalingSource::BeginAttempt() {
  // The seed is set before the inner source begins, so that its draws repeat when the attempt is
  // judged again from the journal.
  Rng().Seed(start_.Seed);
  TAttemptStart start = inner_.BeginAttempt();
  if (resuming_) return start;
  start_.Title = start.Title;
  start_.Settings = start.Settings;
  start_.BonusSystem = start.BonusSystem;
  start_.StartedAt = CurrentClock().Now();
  const TJournalStart& s = start_;
  TJournalFields f;
  f.Int(kJournalVersion);
  f.Str(s.TestFile).Int(s.Test.Size).Int(s.Test.MTime).Int(s.Test.Crc).Str(s.Title);
  f.Str(s.Taker.FIOCaption).Str(s.Taker.FIO).Str(s.Taker.OtherInfoCaption).Str(s.Taker.OtherInfo);
  f.Int(static_cast<std::int64_t>(s.Seed));
  // The start record is not synced: the plan record that follows is synced and flushes it with
  // itself.
  journal_.Append(
      TJournalKind::Start,
      f.Bytes() + SettingsText(s.Settings) +
          TJournalFields().Int(s.BonusSystem).Int(s.StartTime).Moment(s.StartedAt).Bytes(),
      false);
  return start;
}

void TJournalingSource::PlanQuestions(TQuestSlots& slots, const TTestSettings& settings) {
  inner_.PlanQuestions(slots, settings);
  if (resuming_) {
    // Whatever the inner planning drew, the random source is reset to the seed and advanced by the
    // draws the rejudged attempt used, so later draws continue from where the journaled attempt
    // stood.
    Rng().Seed(start_.Seed);
    Rng().Discard(resumeDraws_);
    // The break's line is the engine's next one: a later going on finds it
    // in its place.
    journal_.Append(
        TJournalKind::Break,
        TJournalFields().Int(breakSeconds_).Int(breakCounts_).Moment(CurrentClock().Now()).Bytes(),
        true);
    return;
  }
  TJournalFields f;
  // The count, each planned question's index and the draws used so far, which a rejudge compares
  // with its own plan.
  f.Int(slots.Count());
  for (const TQuestSlot& slot : slots.Slots()) f.Int(slot.QuestIndex);
  f.Int(static_cast<std::int64_t>(Rng().Draws()));
  journal_.Append(TJournalKind::Plan, f.Bytes(), true);
}

TFetched TJournalingSource::NextQuestion(TQuestSlots& slots) {
  TFetched next = inner_.NextQuestion(slots);
  // Kept for every kind of fetch; only a real question gets an Asked record.
  current_ = next.QuestIndex;
  if (next.Kind == TFetch::Question) {
    // On disk before the question is shown (its answers are shuffled after).
    journal_.Append(TJournalKind::Asked,
                    TJournalFields()
                        .Int(current_)
                        .Int(static_cast<std::int64_t>(Rng().Draws()))
                        .Moment(CurrentClock().Now())
                        .Bytes(),
                    true);
  }
  return next;
}

void TJournalingSource::SettleSlot(TQuestSlots& slots, TAskResult outcome) {
  // Not journaled: the Outcome record carries the slot's state.
  inner_.SettleSlot(slots, outcome);
}

bool TJournalingSource::ReportOutcome(TAskResult outcome, const std::string& answerText,
                                      std::int32_t mark) {
  // Interrupted and timed-out attempts end here: nothing to go on with.
  if (outcome == arAnswered || outcome == arQuestTimeOut || outcome == arSkipped) {
    TJournalFields f;
    f.Int(static_cast<std::int64_t>(outcome)).Int(current_);
    f.Int(outcome == arSkipped ? qsSkipped : qsAnswered);
    // The mark and its sum as they stood, for a reader of the journal.
    f.Int(mark).Str(RealText(engine_.ScoreSum()));
    f.Int(engine_.ElapsedSeconds()).Moment(CurrentClock().Now());
    journal_.Append(TJournalKind::Outcome, f.Bytes(), true);
  }
  return inner_.ReportOutcome(outcome, answerText, mark);
}

void TJournalingSource::Tick() {
  const std::int32_t elapsed = engine_.ElapsedSeconds();
  // Only every kJournalTimeGrain seconds of the attempt is a Time record written.
  if (elapsed % kJournalTimeGrain != 0) return;
  // The whole test's limit, or the question's own (which may not have
  // counted this second yet: a second in the test-taker's favour).
  journal_.Append(TJournalKind::Time,
                  TJournalFields().Int(elapsed).Int(engine_.LimitSecondsLeft()).Bytes(), true);
}

// --- Judging a journal again ---

TJournalTest CheckJournalTest(const TJournalReplay& replay) {
  TTestIdentity now;
  // A test that cannot be opened or read in full counts as missing, not as changed.
  if (!IdentifyTest(replay.Start.TestFile, now)) return TJournalTest::Missing;
  return now.SameTest(replay.Start.Test) ? TJournalTest::Same : TJournalTest::Changed;
}

namespace {

// The source of a test that is not opened: the attempt has no question.
class TNoTestSource : public TQuestionSource {
 public:
  TNoTestSource(const TJournalReplay& replay, const TLocalOptions& options)
      : replay_(replay), options_(options) {}
  TAttemptStart BeginAttempt() override {
    TAttemptStart start;
    start.Title = replay_.Start.Title;
    // Without global settings the attempt keeps a default TTestSettings.
    if (options_.UseGlobalSettings) start.Settings = options_.GlobalSettings;
    start.BonusSystem = options_.BonusSystem;
    return start;
  }
  void PlanQuestions(TQuestSlots& slots, const TTestSettings&) override {
    slots.BuildQuestionOrder(0, true, 0);
  }
  TFetched NextQuestion(TQuestSlots&) override { return {}; }
  void SettleSlot(TQuestSlots&, TAskResult) override {}
  bool ReportOutcome(TAskResult, const std::string&, std::int32_t) override { return true; }
  bool EndsAttempt(TAskResult) const override { return true; }
  void EndAttempt() override {}

 private:
  const TJournalReplay& replay_;
  const TLocalOptions& options_;
};

// Reports whatever time TJudgeAgain last set, so the engine's log and record take the journaled
// times.
class TJournalClock : public Clock {
 public:
  LocalDateTime Now() const override { return at; }
  LocalDateTime at;
};

// Runs the session engine over the test with the journal's answers in place
// of a test-taker: the questions come from the test, drawn with the random
// source the attempt started from; each answer is put back into the answers
// model and judged by the engine, and the log takes the journaled times.
// The first answer that does not fit ends the run there, unjudged (as a lost
// connection ends one: with no line of the engine's own).
class TJudgeAgain final : public TQuestionSource, public TEventLoop, public TMessageBox {
 public:
  // engine_ is declared after the members whose addresses it receives and after clock_, so they
  // exist when it is built; this object is both its event loop and its message box.
  TJudgeAgain(const TJournalReplay& replay, TQuestionSource& inner, TTestArchive* archive)
      : replay_(replay),
        inner_(inner),
        archive_(archive),
        engine_(TSessionHost{.Loop = this,
                             .Answers = &answers_,
                             .RightAnswer = &rightAnswer_,
                             .Result = &result_,
                             .Presentation = &presentation_,
                             .Messages = this,
                             .AnswersModel = &answers_}) {
    engine_.SetClock(&clock_);
    engine_.SetTaker(replay_.Start.Taker);
  }

  void Run(TRejudged& out) {
    clock_.at = replay_.Start.StartedAt;
    engine_.RunAttempt(*this);
    // Complete only when nothing stopped the run and every journaled answer was played.
    out.Complete = problem_.empty() && next_ == replay_.Answers.size();
    out.Problem = problem_;
    out.State = state_;
    out.Draws = draws_;
    out.AnsweredCount = engine_.AnsweredCount();
    out.QuestionCount = engine_.Settings().QuestsCount;
    out.Record = engine_.StatItem();
  }

  // --- The source ---
  TAttemptStart BeginAttempt() override {
    // The journal's seed, so the inner source draws the same plan it drew in the attempt.
    Rng().Seed(replay_.Start.Seed);
    TAttemptStart start = inner_.BeginAttempt();
    // Judging needs the questions, not their attachments.
    if (archive_ != nullptr) archive_->SetExtractAttaches(false);
    return start;
  }
  void PlanQuestions(TQuestSlots& slots, const TTestSettings& settings) override {
    inner_.PlanQuestions(slots, settings);
    std::vector<std::int32_t> planned;
    for (const TQuestSlot& slot : slots.Slots()) planned.push_back(slot.QuestIndex);
    // Stop only records the problem; the run goes on to NextQuestion, which then ends it.
    if (replay_.Planned && planned != replay_.Plan)
      Stop("the questions drawn now differ from the attempt's own");
  }
  TFetched NextQuestion(TQuestSlots& slots) override {
    if (!problem_.empty()) return {};
    // Breaks come before the answer they precede, as going on wrote them into the log.
    NoteBreaks(next_);
    if (next_ >= replay_.Answers.size()) return {};
    const TJournalAnswer& a = replay_.Answers[next_];
    clock_.at = a.AskedAt;
    TFetched f = inner_.NextQuestion(slots);
    // An unreadable question passes through to the engine without using up a journaled answer.
    if (f.Kind == TFetch::Unreadable) return f;
    if (f.Kind != TFetch::Question || f.QuestIndex != a.QuestIndex) {
      Stop("answer " + std::to_string(next_ + 1) + ": question " +
           std::to_string(a.QuestIndex + 1) + " is not the one asked at its turn");
      return {};
    }
    // Handed to RunUntil, which plays it when the engine waits for the test-taker.
    waiting_ = &a;
    return f;
  }
  void SettleSlot(TQuestSlots& slots, TAskResult outcome) override {
    inner_.SettleSlot(slots, outcome);
  }
  bool ReportOutcome(TAskResult, const std::string&, std::int32_t) override { return true; }
  bool EndsAttempt(TAskResult outcome) const override { return inner_.EndsAttempt(outcome); }
  void EndAttempt() override {
    inner_.EndAttempt();
    Capture();
  }

  // --- The test-taker ---
  void RunUntil(const std::function<bool()>& done) override {
    if (done()) return;
    const TJournalAnswer* a = waiting_;
    waiting_ = nullptr;
    if (a == nullptr) {
      Stop("a question without its answer");
      engine_.FinishQuestion(arDisconnected);
      return;
    }
    const std::int32_t n = static_cast<std::int32_t>(next_ + 1);
    ++next_;
    // The seconds the question stood, as journaled; the whole test's time
    // may not have run out before the answer.
    const TTestSettings& settings = engine_.Settings();
    // The whole test's limit is checked against the answer's journaled seconds before the engine's
    // clock is moved.
    if (engine_.WholeTestLimit() && a->ElapsedSeconds > settings.GlobalTimeLimit) {
      Stop("answer " + std::to_string(n) + ": after the whole test's time");
      engine_.FinishQuestion(arDisconnected);
      return;
    }
    while (engine_.ElapsedSeconds() < a->ElapsedSeconds) engine_.tmrGlobalTimeTimer();
    clock_.at = a->SettledAt;
    switch (a->Result) {
      case arSkipped: engine_.btnSkipClick(); break;
      case arAnswered:
        // "ОК" is there only once a choice is made.
        if (answers_.Restore(a->Given) && answers_.OkEnabled()) engine_.AnswerGiven();
        break;
      case arQuestTimeOut:
        // Only a question with a limit of its own times out.
        if (!engine_.WholeTestLimit() && engine_.LimitSecondsLeft() > 0 &&
            answers_.Restore(a->Given))
          engine_.FinishQuestion(arQuestTimeOut);
        break;
      default: break;
    }
    if (!done()) {
      Stop("answer " + std::to_string(n) + " (question " + std::to_string(a->QuestIndex + 1) +
           "): not an answer this question could have had");
      engine_.FinishQuestion(arDisconnected);
    }
  }
  void ProcessPending() override {}
  // Every message box is answered as if declined, since no one is there to answer it.
  bool Show(const std::string&, const std::string&, TMsgIcon, TMsgButtons) override {
    return false;
  }

 private:
  // Keeps only the first problem.
  void Stop(std::string why) {
    if (problem_.empty()) problem_ = std::move(why);
  }
  // The breaks journaled before the answer `before`, in the log as going on
  // wrote them.
  void NoteBreaks(std::size_t before) {
    for (; nextBreak_ < replay_.Breaks.size() && replay_.Breaks[nextBreak_].Before <= before;
         ++nextBreak_) {
      const TJournalBreak& b = replay_.Breaks[nextBreak_];
      clock_.at = b.At;
      engine_.AddToLog(BreakNote(b.Seconds, b.Counted));
    }
  }
  // Where the attempt stands after the answers judged: what going on starts
  // from (the engine's end of the attempt changes none of it).
  void Capture() {
    state_.SlotStates.clear();
    for (const TQuestSlot& slot : engine_.Slots().Slots()) state_.SlotStates.push_back(slot.State);
    state_.Mark = engine_.Mark();
    state_.PrioritySurplus = engine_.PrioritySurplus();
    state_.ScoreSum = engine_.ScoreSum();
    state_.SkipsLeft = engine_.SkipsLeft();
    // Time records may run past the last answer, so the journal's seconds can be the larger.
    state_.ElapsedSeconds = std::max(engine_.ElapsedSeconds(), replay_.ElapsedSeconds);
    const TTestSettings& settings = engine_.Settings();
    // With a limit of 600 and 650 seconds elapsed, 0 seconds are left; -1 stands for no whole-test
    // limit.
    state_.LimitSecondsLeft = engine_.WholeTestLimit()
                                  ? std::max(0, settings.GlobalTimeLimit - state_.ElapsedSeconds)
                                  : -1;
    state_.QuestionSecondsLeft = replay_.AskedOpen >= 0 ? replay_.OpenSecondsLeft : -1;
    state_.Log = engine_.LogText();
    state_.DateOfTest = engine_.StatItem().DateOfTest;
    draws_ = Rng().Draws();
  }

  const TJournalReplay& replay_;
  TQuestionSource& inner_;
  TTestArchive* archive_;
  TJournalClock clock_;
  TAnswersModel answers_;
  THeadlessRightAnswer rightAnswer_;
  THeadlessResult result_;
  THeadlessPresentation presentation_;
  TSessionEngine engine_;
  std::size_t next_ = 0;
  std::size_t nextBreak_ = 0;
  const TJournalAnswer* waiting_ = nullptr;
  std::string problem_;
  TResumeState state_;
  std::uint64_t draws_ = 0;
};

}  // namespace

// Judges the journal again and returns the rebuilt state and record. An archive.Open result of 0
// is taken as opened; otherwise a source with no questions is run, and the result is complete only
// for a journal without answers.
TRejudged Rejudge(const TJournalReplay& replay, TTestArchive& archive, TPasswordLookup& passwords,
                  const TLocalOptions& options, bool openTest) {
  TRejudged out;
  // Judging draws from the process's random source: it is left as it was.
  const RandomSource saved = Rng();
  if (openTest &&
      archive.Open(replay.Start.TestFile, passwords.PasswordFor(replay.Start.TestFile)) == 0) {
    out.TestRead = true;
    TLocalQuestionSource source(archive, options);
    TJudgeAgain(replay, source, &archive).Run(out);
  } else {
    TNoTestSource source(replay, options);
    TJudgeAgain(replay, source, nullptr).Run(out);
    out.Complete = replay.Answers.empty();
    if (!out.Complete) out.Problem = "the test cannot be read: no answer is judged";
  }
  // The elapsed time of a run that stopped early is the journal's.
  out.Record.TimeOfTest = StatDurationText(out.State.ElapsedSeconds);
  // Restored here, so the draws made while judging do not change the process's random source.
  Rng() = saved;
  return out;
}

// --- Going on or storing ---

std::int32_t BreakSeconds(const TJournalReplay& replay, std::int64_t now) {
  // Seconds since the journal's last record: written at 1000 and now 1300 gives 300; a clock that
  // went back gives 0.
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(now - replay.LastWritten, 0, INT32_MAX / 2));
}

std::string BreakNote(std::int32_t seconds, bool counted) {
  return FormatText(counted ? kBreakNoteCounted : kBreakNote, static_cast<int>(seconds));
}

TResumeState PrepareResume(const TJournalReplay& replay, const TRejudged& judged, std::int64_t now,
                           bool breakCounts) {
  // A break that counts uses up time: a limit of 100 left less 300 seconds gives 0, a question's
  // 30 seconds left give 1, and a value of -1 (no limit) is not changed.
  TResumeState state = judged.State;
  const std::int32_t seconds = BreakSeconds(replay, now);
  if (breakCounts) {
    state.ElapsedSeconds += seconds;
    if (state.LimitSecondsLeft > 0)
      state.LimitSecondsLeft = std::max(0, state.LimitSecondsLeft - seconds);
    // A question whose own time ran out in the break times out at once.
    if (state.QuestionSecondsLeft > 0)
      state.QuestionSecondsLeft = std::max(1, state.QuestionSecondsLeft - seconds);
  }
  state.BreakNote = BreakNote(seconds, breakCounts);
  return state;
}

TResumeChoice ResumeChoiceFor(const TJournalReplay& replay, TJournalTest test,
                              const TRejudged& judged, bool allowResume) {
  // A changed or missing test is checked first, then the journal's validity, then whether going on
  // is allowed.
  if (test != TJournalTest::Same) return TResumeChoice::TestChanged;
  if (!replay.Invalid.empty() || !judged.TestRead || !judged.Complete)
    return TResumeChoice::Invalid;
  if (!allowResume) return TResumeChoice::Forbidden;
  return TResumeChoice::Offer;
}

std::string_view StoredReason(TResumeChoice choice) {
  switch (choice) {
    case TResumeChoice::TestChanged: return kReasonChanged;
    case TResumeChoice::Forbidden: return kReasonForbidden;
    case TResumeChoice::Invalid: return kReasonInvalid;
    case TResumeChoice::Offer: break;
  }
  // Offer maps to the declined reason, used when going on was offered and not taken.
  return kReasonDeclined;
}

// The break is not counted here: the time stored is the attempt's elapsed time. The log gains the
// break note, the reason when given and the interrupted line, each stamped with the current clock.
TStatItem InterruptedRecord(const TJournalReplay& replay, const TRejudged& judged, std::int64_t now,
                            std::string_view reason) {
  const TResumeState state = PrepareResume(replay, judged, now, false);
  TStatItem item = judged.Record;
  item.TimeOfTest = StatDurationText(state.ElapsedSeconds);
  item.Interrupt = YesNoText(true);
  item.LogOfTest += LogLine(state.BreakNote);
  if (!reason.empty()) item.LogOfTest += LogLine(reason);
  item.LogOfTest += LogLine(session_texts::kLogInterrupted);
  return item;
}

}  // namespace orv
