#include "exchange/XlsReader.h"

#include <fcntl.h>
#include <freexl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <new>
#include <vector>

#include "model/Cp1251.h"
#include "model/InputFile.h"

namespace orv::exchange {

using namespace orv::literals;

namespace {

// A sheet of questions reads in well under a second; a reader stuck for
// longer is stopped: by the system after its processor time, by the parent
// after the wall-clock time (a reader that waits uses no processor time).
constexpr int kXlsCpuSeconds = 20;
constexpr std::chrono::seconds kXlsTimeLimit{30};

// The memory the reading child may add to what it has at its start: freexl
// holds the file and a cell for every place of the sheet's dimensions.
std::size_t XlsMemoryLimit(std::size_t fileBytes) {
  return (std::size_t{128} << 20) + 16 * fileBytes;
}

// "ему нужно больше N МБ памяти" for the limit.
std::string MemoryText(std::size_t limit) {
  std::string text;
  text.append("файл .xls не читается: чтение требует больше "_w)
      .append(std::to_string(limit >> 20))
      .append(" МБ памяти, чем ему отведено, или файл поврежден"_w);
  return text;
}

// Exit codes of the reading child beside 0.
constexpr int kChildWriteFailed = 2, kChildOutOfMemory = 3;

// Closes the handle on every path (freexl wants it closed after a failed
// open too).
class FreeXl {
 public:
  ~FreeXl() {
    if (handle_) freexl_close(handle_);
  }
  const void** Out() { return &handle_; }
  const void* Get() const { return handle_; }

 private:
  const void* handle_ = nullptr;
};

std::string Failed(int code, std::size_t memoryLimit = 0) {
  if (code == FREEXL_INSUFFICIENT_MEMORY && memoryLimit) return MemoryText(memoryLimit);
  std::string_view reason;
  switch (code) {
    case FREEXL_INSUFFICIENT_MEMORY: reason = "недостаточно памяти"_w; break;
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_CFBF_INVALID_SECTOR_SIZE: reason = "это не книга Excel"_w; break;
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: reason = "в файле нет книги"_w; break;
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER: reason = "текст в неизвестной кодировке"_w; break;
    default: reason = "файл поврежден"_w; break;
  }
  const std::string_view prefix = "файл .xls не читается: "_w;
  std::string text;
  text.append(prefix).append(reason);
  text += " (freexl " + std::to_string(code) + ")";
  return text;
}

std::string Number(double v) {
  if (!std::isfinite(v)) return {};
  if (v == std::trunc(v) && std::fabs(v) < 9007199254740992.0)
    return std::to_string(static_cast<std::int64_t>(v));
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  return ec == std::errc() ? std::string(buffer, end) : std::string();
}

std::uint32_t Get32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

unsigned Get16(std::string_view b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

// Reads the strings of a shared string table (the record and the CONTINUE
// records after it) without taking anything from them: whether every string
// lies within the records. A string's characters may go on in the next
// record, which then starts with a new option byte.
class SstCheck {
 public:
  explicit SstCheck(std::vector<std::string_view> parts) : parts_(std::move(parts)) {}

  bool Check() {
    std::uint32_t unique = 0;
    if (parts_[0].size() < 8) return false;
    unique = Get32(std::string(parts_[0].substr(4, 4)), 0);
    pos_ = 8;
    for (std::uint32_t i = 0; i < unique; ++i) {
      if (pos_ == parts_[part_].size() && !Next()) return false;
      if (parts_[part_].size() - pos_ < 3) return false;
      std::size_t chars = Get16(parts_[part_], pos_);
      const auto options = static_cast<unsigned char>(parts_[part_][pos_ + 2]);
      pos_ += 3;
      std::size_t extra = 0;
      if (options & 0x08) {
        if (parts_[part_].size() - pos_ < 2) return false;
        extra += 4 * Get16(parts_[part_], pos_);
        pos_ += 2;
      }
      if (options & 0x04) {
        if (parts_[part_].size() - pos_ < 4) return false;
        extra += Get32(std::string(parts_[part_].substr(pos_, 4)), 0);
        pos_ += 4;
      }
      std::size_t width = (options & 0x01) ? 2 : 1;
      while (chars > 0) {
        const std::size_t here = std::min(chars, (parts_[part_].size() - pos_) / width);
        pos_ += here * width;
        chars -= here;
        if (chars == 0) break;
        if (!Next() || parts_[part_].empty()) return false;
        width = (static_cast<unsigned char>(parts_[part_][0]) & 0x01) ? 2 : 1;
        pos_ = 1;
      }
      while (extra > 0) {
        const std::size_t here = std::min(extra, parts_[part_].size() - pos_);
        pos_ += here;
        extra -= here;
        if (extra > 0 && !Next()) return false;
      }
    }
    return true;
  }

 private:
  bool Next() {
    if (part_ + 1 >= parts_.size()) return false;
    ++part_;
    pos_ = 0;
    return true;
  }
  std::vector<std::string_view> parts_;
  std::size_t part_ = 0, pos_ = 0;
};

// A string of a record (LABEL, BOUNDSHEET): its length (`lengthBytes`
// wide) at `at`, an option byte, the characters; all inside the record.
bool StringFits(std::string_view body, std::size_t at, std::size_t lengthBytes) {
  if (body.size() < at + lengthBytes + 1) return false;
  const std::size_t chars =
      lengthBytes == 2 ? Get16(body, at) : static_cast<unsigned char>(body[at]);
  const std::size_t width = (static_cast<unsigned char>(body[at + lengthBytes]) & 0x01) ? 2 : 1;
  return body.size() - (at + lengthBytes + 1) >= chars * width;
}

// The BIFF records of the workbook stream that freexl copies strings from
// without checking their lengths.
std::string CheckBiff(std::string_view s, std::size_t memoryLimit) {
  std::size_t at = 0;
  while (s.size() - at >= 4) {
    const unsigned type = Get16(s, at), length = Get16(s, at + 2);
    if (length > 8224 || s.size() - at - 4 < length) return "запись книги выходит за ее поток";
    const std::string_view body = s.substr(at + 4, length);
    at += 4 + length;
    if (type == 0x00FC) {  // SST and its CONTINUE records
      std::vector<std::string_view> parts{body};
      while (s.size() - at >= 4 && Get16(s, at) == 0x003C) {
        const unsigned more = Get16(s, at + 2);
        if (more > 8224 || s.size() - at - 4 < more) return "запись книги выходит за ее поток";
        parts.push_back(s.substr(at + 4, more));
        at += 4 + more;
      }
      if (!SstCheck(std::move(parts)).Check()) return "таблица строк книги повреждена";
    } else if (type == 0x0200 && body.size() >= 12 &&
               (Get32(std::string(body.substr(4, 4)), 0) > 65536 || Get16(body, 10) > 256)) {
      // freexl allocates a sheet's cells by its dimensions: no more than
      // the format can address.
      return "размеры листа больше, чем бывают у книги .xls";
    } else if (type == 0x0200 && body.size() >= 12) {
      // freexl keeps a cell of 16 bytes for every place of the dimensions:
      // a sheet that would not fit the reader's memory is refused here, by
      // its reason, rather than failing inside freexl.
      const std::uint64_t places =
          std::uint64_t{Get32(std::string(body.substr(4, 4)), 0)} * Get16(body, 10);
      if (places * 16 > memoryLimit)
        return "лист размером " + std::to_string(Get32(std::string(body.substr(4, 4)), 0)) + " x " +
               std::to_string(Get16(body, 10)) + " требует " + std::to_string((places * 16) >> 20) +
               " МБ памяти, больше отведенных чтению " + std::to_string(memoryLimit >> 20) + " МБ";
    } else if ((type == 0x0204 && !StringFits(body, 6, 2)) ||
               (type == 0x0085 && !StringFits(body, 6, 1))) {
      return "строка в записи книги длиннее записи";
    }
  }
  return {};
}

// freexl trusts the compound file and the records in it: a directory entry
// whose name is longer than an entry, or a string longer than its record,
// makes it read past its own buffers. So the directory is walked here first
// (header, sector chains within the file and without loops), every entry's
// name length checked, and the records of the workbook stream that hold
// strings. Empty when sound, else what is wrong (UTF-8).
std::string CheckCompoundFile(const std::string& b, std::size_t memoryLimit) {
  constexpr std::uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF;
  if (b.size() < 512) return "файл короче заголовка";
  const unsigned shift = Get16(b, 30);
  if (shift != 9 && shift != 12) return "неверный размер сектора";
  const std::size_t sector = std::size_t{1} << shift;
  const std::size_t sectors = (b.size() - std::min(b.size(), sector)) / sector;
  const auto offset = [&](std::uint32_t id) { return sector + std::size_t{id} * sector; };
  // The sectors of the FAT: 109 in the header, the rest in a chain of
  // DIFAT sectors.
  std::vector<std::uint32_t> fatSectors;
  for (std::size_t i = 0; i < 109; ++i) {
    const std::uint32_t id = Get32(b, 76 + 4 * i);
    if (id == kFree || id == kEnd) continue;
    fatSectors.push_back(id);
  }
  // Each sector may be named once, as a DIFAT sector or a FAT sector: a
  // chain that names the same sectors again and again would make the FAT
  // many times larger than the file.
  std::vector<bool> named(sectors, false);
  std::uint32_t difat = Get32(b, 68);
  while (difat != kEnd && difat != kFree) {
    if (difat >= sectors || named[difat]) return "цепочка секторов DIFAT повреждена";
    named[difat] = true;
    const std::size_t at = offset(difat);
    for (std::size_t i = 0; i + 1 < sector / 4; ++i) {
      const std::uint32_t id = Get32(b, at + 4 * i);
      if (id != kFree && id != kEnd) fatSectors.push_back(id);
    }
    if (fatSectors.size() > sectors) return "цепочка секторов DIFAT повреждена";
    difat = Get32(b, at + sector - 4);
  }
  std::vector<std::uint32_t> fat;
  fat.reserve(fatSectors.size() * sector / 4);
  for (std::uint32_t id : fatSectors) {
    if (id >= sectors) return "сектор таблицы FAT вне файла";
    if (named[id]) return "сектор таблицы FAT назван дважды";
    named[id] = true;
    for (std::size_t i = 0; i < sector / 4; ++i) fat.push_back(Get32(b, offset(id) + 4 * i));
  }
  // A stream in regular sectors, or false when its chain leaves the file,
  // loops or is shorter than its size.
  const auto stream = [&](std::uint32_t id, std::uint64_t size, std::string& out) {
    out.clear();
    for (std::size_t steps = 0; out.size() < size; ++steps) {
      if (id >= sectors || id >= fat.size() || steps > sectors) return false;
      out.append(b, offset(id), sector);
      id = fat[id];
    }
    out.resize(static_cast<std::size_t>(size));
    return true;
  };
  const std::uint32_t cutoff = Get32(b, 56);
  std::string workbook;
  std::uint32_t dir = Get32(b, 48);
  for (std::size_t steps = 0; dir != kEnd; ++steps) {
    if (dir >= sectors || dir >= fat.size() || steps > sectors) return "каталог файла поврежден";
    for (std::size_t e = offset(dir); e < offset(dir) + sector; e += 128) {
      const unsigned nameLength = Get16(b, e + 64);
      const auto type = static_cast<unsigned char>(b[e + 66]);
      if (nameLength > 64 || nameLength % 2 != 0 || type > 5)
        return "запись каталога файла повреждена";
      std::string name;
      for (std::size_t i = 0; i + 2 < nameLength; i += 2)
        name += static_cast<char>(Get16(b, e + i) < 0x80 ? Get16(b, e + i) : '?');
      const std::uint32_t size = Get32(b, e + 120);
      if (type == 2 && (name == "Workbook" || name == "Book") && size >= cutoff &&
          workbook.empty()) {
        if (size > b.size() || !stream(Get32(b, e + 116), size, workbook))
          return "поток книги поврежден";
        if (std::string fault = CheckBiff(workbook, memoryLimit); !fault.empty()) return fault;
      }
    }
    dir = fat[dir];
  }
  return {};
}

// The sheet's cells as freexl reads them. Only ever called in a child
// process (see Isolated).
bool ReadWithFreexl(const std::filesystem::path& file, TSheetCells& out, TExchangeReport& report,
                    std::size_t memoryLimit) {
  FreeXl xls;
  int rc = freexl_open(file.c_str(), xls.Out());
  if (rc != FREEXL_OK) {
    report.Error(0, Failed(rc, memoryLimit));
    return false;
  }
  unsigned int info = 0;
  if (freexl_get_info(xls.Get(), FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
      info == FREEXL_BIFF_OBFUSCATED) {
    report.Error(0, std::string("книга .xls защищена паролем: снимите защиту и сохраните ее"_w));
    return false;
  }
  if (freexl_get_info(xls.Get(), FREEXL_BIFF_SHEET_COUNT, &info) != FREEXL_OK || info == 0) {
    report.Error(0, std::string("в книге нет ни одного листа"_w));
    return false;
  }
  unsigned int rows = 0;
  unsigned short columns = 0;
  if ((rc = freexl_select_active_worksheet(xls.Get(), 0)) != FREEXL_OK ||
      (rc = freexl_worksheet_dimensions(xls.Get(), &rows, &columns)) != FREEXL_OK) {
    report.Error(0, Failed(rc, memoryLimit));
    return false;
  }
  if (rows > static_cast<unsigned>(kMaxSheetRows)) {
    report.Error(0, std::string("в листе больше 1048576 строк: файл поврежден"_w));
    return false;
  }
  const unsigned short taken = std::min<unsigned short>(columns, kSheetColumns);
  for (unsigned int r = 0; r < rows; ++r) {
    for (unsigned short c = 0; c < taken; ++c) {
      FreeXL_CellValue cell;
      if (freexl_get_cell_value(xls.Get(), r, c, &cell) != FREEXL_OK) continue;
      std::string text;
      switch (cell.type) {
        case FREEXL_CELL_INT: text = std::to_string(cell.value.int_value); break;
        case FREEXL_CELL_DOUBLE: text = Number(cell.value.double_value); break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
          if (cell.value.text_value) text = cell.value.text_value;
          break;
        default: break;
      }
      if (!text.empty() && !out.Set(static_cast<int>(r) + 1, c, std::move(text))) {
        report.Error(0, SheetBudgetText(out.Budget()));
        return false;
      }
    }
  }
  return true;
}

void Put32(std::string& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// What the child hands back: the result, the report's lines, the cells.
std::string Serialize(bool ok, const TSheetCells& cells, const TExchangeReport& report) {
  std::string b(1, ok ? '\1' : '\0');
  Put32(b, static_cast<std::uint32_t>(report.Lines().size()));
  for (const TReportLine& l : report.Lines()) {
    b += static_cast<char>(l.Severity);
    Put32(b, static_cast<std::uint32_t>(l.Line));
    Put32(b, static_cast<std::uint32_t>(l.Text.size()));
    b += l.Text;
  }
  std::uint32_t count = 0;
  cells.ForEach([&](int, int, const std::string&) { ++count; });
  Put32(b, count);
  cells.ForEach([&](int row, int column, const std::string& text) {
    Put32(b, static_cast<std::uint32_t>(row));
    b += static_cast<char>(column);
    Put32(b, static_cast<std::uint32_t>(text.size()));
    b += text;
  });
  return b;
}

// Reads what Serialize wrote; false when it is not whole.
bool Deserialize(std::string_view b, bool& ok, TSheetCells& cells, TExchangeReport& report) {
  std::size_t at = 0;
  const auto get32 = [&](std::uint32_t& v) {
    if (b.size() - at < 4) return false;
    v = Get32(std::string(b.substr(at, 4)), 0);
    at += 4;
    return true;
  };
  const auto text = [&](std::string& t) {
    std::uint32_t n = 0;
    if (!get32(n) || b.size() - at < n) return false;
    t.assign(b.substr(at, n));
    at += n;
    return true;
  };
  if (b.empty()) return false;
  ok = b[at++] == '\1';
  std::uint32_t lines = 0, count = 0;
  if (!get32(lines)) return false;
  for (std::uint32_t i = 0; i < lines; ++i) {
    if (at >= b.size()) return false;
    const auto severity =
        static_cast<TReportLine::Kind>(std::min<int>(b[at++], TReportLine::Error));
    std::uint32_t line = 0;
    std::string t;
    if (!get32(line) || !text(t)) return false;
    report.Add(severity, static_cast<int>(line), std::move(t));
  }
  if (!get32(count)) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t row = 0;
    if (!get32(row) || at >= b.size()) return false;
    const auto column = static_cast<unsigned char>(b[at++]);
    std::string t;
    if (!text(t) || row < 1 || row > static_cast<std::uint32_t>(kMaxSheetRows) ||
        column >= kSheetColumns || !cells.Set(static_cast<int>(row), column, std::move(t)))
      return false;
  }
  return at == b.size();
}

// freexl (1.0) trusts the lengths inside a workbook and reads and writes
// past its buffers on crafted files. So it runs in a child process that
// hands the cells back through a pipe: whatever it does to itself, the
// caller gets the cells or an error, within a time limit.
// Puts the reading child under its limits: processor time, and address
// space of what it has mapped now plus `memory` (measured from now, so that
// what the parent had mapped, a sanitizer's reserve included, is not taken
// from it).
void LimitChild(std::size_t memory) {
  const rlimit cpu{kXlsCpuSeconds, kXlsCpuSeconds + 1};
  ::setrlimit(RLIMIT_CPU, &cpu);
  char statm[128] = {};
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  const ssize_t n = ::read(fd, statm, sizeof statm - 1);
  ::close(fd);
  unsigned long long pages = 0;
  if (n <= 0 || std::from_chars(statm, statm + n, pages).ec != std::errc()) return;
  const auto mapped = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
  const rlimit space{mapped + memory, mapped + memory};
  ::setrlimit(RLIMIT_AS, &space);
}

bool Isolated(const std::filesystem::path& file, std::size_t fileBytes, TSheetCells& out,
              TExchangeReport& report) {
  const std::size_t memory = XlsMemoryLimit(fileBytes);
  // (Built by append: clang 14 fails on a const std::string made from a
  // consteval literal.)
  std::string broken;
  broken.append("файл .xls не читается: файл поврежден (чтение прервано)"_w);
  std::string timedOut;
  timedOut.append("файл .xls не читается: чтение прервано, оно шло дольше "_w)
      .append(std::to_string(kXlsTimeLimit.count()))
      .append(" с"_w);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    report.Error(0, std::string("файл .xls не читается: не удается создать канал"_w));
    return false;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    report.Error(0, std::string("файл .xls не читается: не удается запустить чтение"_w));
    return false;
  }
  if (child == 0) {
    ::close(fds[0]);
    LimitChild(memory);
    std::string bytes;
    try {
      TSheetCells cells(out.Budget());
      TExchangeReport childReport;
      const bool ok = ReadWithFreexl(file, cells, childReport, memory);
      bytes = Serialize(ok, cells, childReport);
    } catch (const std::bad_alloc&) {
      ::_exit(kChildOutOfMemory);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fds[1], bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ::_exit(kChildWriteFailed);
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string bytes;
  bool complete = true, late = false;
  const auto deadline = std::chrono::steady_clock::now() + kXlsTimeLimit;
  char buffer[65536];
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fds[0], POLLIN, 0};
    const int ready = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      complete = false;
      late = ready == 0;
      break;
    }
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > 2 * kMaxWorkbookPart) {
      complete = false;
      break;
    }
  }
  ::close(fds[0]);
  if (!complete) ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  bool ok = false;
  TExchangeReport childReport;
  if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      !Deserialize(bytes, ok, out, childReport)) {
    out.Clear();
    if (late || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU))
      report.Error(0, timedOut);
    else if ((WIFEXITED(status) && WEXITSTATUS(status) != 0 &&
              WEXITSTATUS(status) != kChildWriteFailed) ||
             (WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT))
      // The child ends only by _exit(0), kChildWriteFailed or
      // kChildOutOfMemory; any other end is an allocator giving up (an
      // abort, or a sanitizer's own exit) under the memory limit.
      report.Error(0, MemoryText(memory));
    else
      report.Error(0, broken);
    return false;
  }
  for (const TReportLine& l : childReport.Lines()) report.Add(l.Severity, l.Line, l.Text);
  return ok && !childReport.Failed();
}

}  // namespace

bool ReadXlsSheet(const std::filesystem::path& file, TSheetCells& out, TExchangeReport& report) {
  out.Clear();
  std::uintmax_t size = 0;
  {
    TInputFile input;
    std::string bytes;
    if (!input.Open(file) || !input.ReadAll(bytes, kMaxWorkbookPart)) {
      std::string text;
      text.append("файл .xls не читается: "_w).append(input.ReasonRu());
      report.Error(0, std::move(text));
      return false;
    }
    size = bytes.size();
    const std::string fault = CheckCompoundFile(bytes, XlsMemoryLimit(bytes.size()));
    if (!fault.empty()) {
      std::string text;
      text.append("файл .xls не читается: "_w).append(Utf8ToCp1251(fault));
      report.Error(0, std::move(text));
      return false;
    }
  }
  return Isolated(file, static_cast<std::size_t>(size), out, report);
}

}  // namespace orv::exchange
