/*
 * Writes and reads the package block and checks its embedded test. EncodePackageBlock and
 * BuildPackage lay out the test size, the test bytes and BlockTail's fields. The readers go the
 * other way: BlockLength finds the block from the last 6 bytes, and DecodeBlock walks it with a
 * BlockCursor that refuses any read past the block. ReadPackageFile does this with pread on the
 * file's tail alone. CheckPackageTest writes the test into a temporary folder and opens it.
 * MakePackage opens a test, makes a compact copy through PreparePackage, and hands that copy to
 * BuildPackage.
 */
#include "editing/Package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "model/AtomicFile.h"
#include "model/Cp1251.h"
#include "model/InputFile.h"
#include "model/ModelRanges.h"
#include "model/TestToolsUnit.h"
#include "model/TestUnit.h"
#include "model/UtilsUnit.h"
#include "model/WorkFolder.h"
#include "settings/GlobalOptionsUnit.h"

namespace orv {
using namespace orv::literals;
namespace fs = std::filesystem;

namespace {

// A signed value goes through the unsigned big-endian encoder bit for bit, so -1 becomes four 0xFF
// bytes; DecodeBlock's I32 casts it back.
std::string Int(std::int32_t value) {
  return IntToBytesBE(static_cast<std::uint32_t>(value));
}
std::string Byte(std::uint8_t value) {
  return std::string(1, static_cast<char>(value));
}

// The fields after the test, up to and including the mark.
std::string BlockTail(const TPackageBlock& b, std::uint32_t testSize) {
  // The cut matches DecodeBlock's one-byte length: a 300-byte addition is written as its first 255
  // bytes with the length byte 255.
  const std::string_view addition =
      std::string_view(b.Addition).substr(0, std::min(b.Addition.size(), kPackageAdditionMax));
  std::string out;
  out += IntToBytesBE(static_cast<std::uint32_t>(b.Comment.size()));
  out += b.Comment;
  out += Byte(static_cast<std::uint8_t>(addition.size()));
  out += addition;
  out += Int(b.BonusSystem);
  out += Int(b.QuestFontSize);
  out += Int(b.AnswerFontSize);
  out += Int(b.BackColor);
  out += Byte(b.AnimateSpeed);
  out += Byte(b.ShowPreMark ? 1 : 0);
  out += IntToBytesBE(static_cast<std::uint32_t>(b.Password.size()));
  out += b.Password;
  const TTestSettings& s = b.Settings;
  out += Int(s.GlobalTimeLimit);
  out += Byte(s.TimeLimitForAlTest ? 1 : 0);
  out += Byte(s.NoLimitForInput ? 1 : 0);
  out += Int(s.QuestsCount);
  out += Byte(s.QuestsByOrder ? 1 : 0);
  out += Byte(s.AnswersByOrder ? 1 : 0);
  out += Int(s.ShowRightAnswer);
  out += Int(s.MissedCount);
  // From the start of the test size field up to here.
  out += IntToBytesBE(static_cast<std::uint32_t>(4 + testSize + out.size()));
  out += kPackageMark;
  return out;
}

// Reads the block's fields in order, never past its end.
class BlockCursor {
 public:
  // Holds a view only, so the bytes it reads must outlive the cursor.
  explicit BlockCursor(std::string_view block) : block_(block) {}
  bool Bytes(std::size_t count, std::string& out) {
    // Compared against what remains rather than pos_ + count, so a huge count read from the file
    // cannot overflow the sum.
    if (count > block_.size() - pos_) return false;
    out.assign(block_.substr(pos_, count));
    pos_ += count;
    return true;
  }
  bool U32(std::uint32_t& out) {
    if (block_.size() - pos_ < 4) return false;
    out = BytesBEToInt(block_.substr(pos_, 4));
    pos_ += 4;
    return true;
  }
  bool I32(std::int32_t& out) {
    std::uint32_t value = 0;
    if (!U32(value)) return false;
    out = static_cast<std::int32_t>(value);
    return true;
  }
  bool U8(std::uint8_t& out) {
    if (pos_ >= block_.size()) return false;
    out = static_cast<std::uint8_t>(block_[pos_++]);
    return true;
  }
  bool Flag(bool& out) {
    std::uint8_t value = 0;
    if (!U8(value)) return false;
    out = value != 0;
    return true;
  }
  // A length field followed by that many bytes.
  template <typename Length>
  bool Text(std::string& out) {
    Length length = 0;
    // The addition uses a one-byte length read with U8; the other texts use a four-byte length
    // read with U32.
    if constexpr (sizeof(Length) == 1) {
      if (!U8(length)) return false;
    } else {
      if (!U32(length)) return false;
    }
    return Bytes(length, out);
  }
  // True only when every byte has been consumed; DecodeBlock uses it to refuse trailing bytes.
  bool AtEnd() const { return pos_ == block_.size(); }

 private:
  std::string_view block_;
  std::size_t pos_ = 0;
};

TPackageError DecodeBlock(std::string_view block, TPackageBlock& out,
                          std::string* detail = nullptr) {
  BlockCursor c(block);
  TPackageBlock b;
  TTestSettings& s = b.Settings;
  // Reads in exactly BlockTail's order with the test first. The && chain stops at the first field
  // that runs short, and `out` is untouched because everything goes into the local b.
  const bool ok = c.Text<std::uint32_t>(b.Test) && c.Text<std::uint32_t>(b.Comment) &&
                  c.Text<std::uint8_t>(b.Addition) && c.I32(b.BonusSystem) &&
                  c.I32(b.QuestFontSize) && c.I32(b.AnswerFontSize) && c.I32(b.BackColor) &&
                  c.U8(b.AnimateSpeed) && c.Flag(b.ShowPreMark) &&
                  c.Text<std::uint32_t>(b.Password) && c.I32(s.GlobalTimeLimit) &&
                  c.Flag(s.TimeLimitForAlTest) && c.Flag(s.NoLimitForInput) &&
                  c.I32(s.QuestsCount) && c.Flag(s.QuestsByOrder) && c.Flag(s.AnswersByOrder) &&
                  c.I32(s.ShowRightAnswer) && c.I32(s.MissedCount);
  if (!ok) return TPackageError::FieldPastBlock;
  if (!c.AtEnd()) return TPackageError::LengthMismatch;
  // A block made by hand could scale every mark to 0 or to -500; such a
  // package runs nothing.
  std::vector<TModelFault> faults = SettingsRangeFaults(s);
  // The greatest mark is checked beside the settings' ranges; all faults found are reported
  // together in detail, converted to UTF-8.
  if (auto bonus = BonusRangeFault(b.BonusSystem)) faults.push_back(std::move(*bonus));
  if (!faults.empty()) {
    if (detail != nullptr) *detail = Cp1251ToUtf8(ModelFaultsText(faults));
    return TPackageError::OutOfRange;
  }
  // `out` is only assigned when every check has passed.
  out = std::move(b);
  return TPackageError::None;
}

// The block's length from the last 6 bytes of a file of `fileSize` bytes.
TPackageError BlockLength(std::string_view last6, std::uint64_t fileSize, std::uint32_t& length) {
  // Fewer than 6 bytes, which ReadPackageFile gives as an empty view for a short file, counts as
  // no mark.
  if (last6.size() < 6 || last6.substr(4) != kPackageMark) return TPackageError::NoMark;
  length = BytesBEToInt(last6.substr(0, 4));
  // Widened to 64 bits so length + 6 cannot wrap. A length of exactly fileSize - 6 is accepted:
  // the bytes given are the block alone.
  if (std::uint64_t{length} + 6 > fileSize) return TPackageError::BlockPastFile;
  return TPackageError::None;
}

// Loops because pread may return fewer bytes than asked for. An interrupted call retries. End of
// file before count bytes, or any other error, fails.
bool ReadAt(int fd, std::uint64_t offset, std::size_t count, std::string& out) {
  out.resize(count);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n =
        ::pread(fd, out.data() + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Closes the descriptor on scope exit; copying is deleted so one descriptor is never closed twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

void Say(std::string* detail, const std::string& text) {
  if (detail != nullptr) *detail = text;
}

// Reads errno when called, so it belongs right after the system call that failed.
std::string SystemError(const std::string& what, const std::string& file) {
  return what + " " + file + ": " + std::strerror(errno);
}

}  // namespace

std::string_view PackageErrorText(TPackageError error) {
  switch (error) {
    case TPackageError::None: return {};
    case TPackageError::NoMark:
      return "В конце файла нет блока с тестом: это не самозапускаемый тест"_w;
    case TPackageError::BlockPastFile:
      return "Длина блока с тестом больше длины файла: файл поврежден"_w;
    case TPackageError::FieldPastBlock:
      return "Длина поля выходит за пределы блока с тестом: файл поврежден"_w;
    case TPackageError::LengthMismatch:
      return "Сумма длин полей не совпадает с длиной блока с тестом: файл поврежден"_w;
    case TPackageError::ReadFailed: return "Не удается прочитать файл"_w;
    case TPackageError::OutOfRange:
      return "В блоке с тестом значение вне допустимых пределов: файл поврежден"_w;
    case TPackageError::BadTest: return "Тест в блоке поврежден"_w;
  }
  // Reached only for a value outside the enumerators.
  return {};
}

std::string EncodePackageBlock(const TPackageBlock& block) {
  const auto testSize = static_cast<std::uint32_t>(block.Test.size());
  // The test size goes before the test, and BlockTail gets the same size so its trailing length
  // covers it.
  return IntToBytesBE(testSize) + block.Test + BlockTail(block, testSize);
}

TPackageError DecodePackageBlock(std::string_view fileBytes, TPackageBlock& block) {
  std::uint32_t length = 0;
  const std::string_view last6 =
      fileBytes.size() < 6 ? std::string_view() : fileBytes.substr(fileBytes.size() - 6);
  if (const TPackageError e = BlockLength(last6, fileBytes.size(), length);
      e != TPackageError::None)
    return e;
  // BlockLength has ensured length + 6 fits the bytes, so this start offset cannot underflow.
  return DecodeBlock(fileBytes.substr(fileBytes.size() - 6 - length, length), block);
}

TPackageError ReadPackageFile(const std::string& fileName, TPackageBlock& block,
                              std::string* detail) {
  // Without waiting: opening a FIFO for reading waits for a writer.
  const Fd fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
    Say(detail, SystemError("cannot open", fileName));
    return TPackageError::ReadFailed;
  }
  // Only regular files go further; FileKindName names any other kind in detail.
  if (!S_ISREG(st.st_mode)) {
    Say(detail, fileName + ": not a regular file (" + FileKindName(st.st_mode) + ")");
    return TPackageError::ReadFailed;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  std::string last6;
  // A file under 6 bytes skips the read, and the empty last6 becomes NoMark.
  if (size >= 6 && !ReadAt(fd.get(), size - 6, 6, last6)) {
    Say(detail, SystemError("cannot read", fileName));
    return TPackageError::ReadFailed;
  }
  std::uint32_t length = 0;
  if (const TPackageError e = BlockLength(last6, size, length); e != TPackageError::None) {
    Say(detail,
        fileName + ": size " + std::to_string(size) + ", block length " + std::to_string(length));
    return e;
  }
  std::string bytes;
  // Only the block's own bytes are read, however large the tester before it.
  if (!ReadAt(fd.get(), size - 6 - length, length, bytes)) {
    Say(detail, SystemError("cannot read", fileName));
    return TPackageError::ReadFailed;
  }
  std::string why;
  const TPackageError e = DecodeBlock(bytes, block, &why);
  // A range fault reports the faults themselves; a layout fault reports where the block sits in
  // the file.
  if (e == TPackageError::OutOfRange)
    Say(detail, fileName + ": " + why);
  else if (e != TPackageError::None)
    Say(detail, fileName + ": block of " + std::to_string(length) + " bytes at offset " +
                    std::to_string(size - 6 - length));
  return e;
}

TPackageError CheckPackageTestFile(const std::string& testFile, const std::string& password,
                                   std::string* detail) {
  TZipTest test;
  test.ShowDisabled = true;
  test.ProgressEnabled = false;
  // The test object's temporary files go beside the test file, which CheckPackageTest places in
  // its own private folder.
  test.SetTempBase(fs::path(testFile).parent_path().string());
  if (!test.Open(testFile, password)) {
    Say(detail, "the embedded test does not open: " + Cp1251ToUtf8(ZipErrorText(test.LastError())) +
                    " (" + test.LastErrorDetail() + ")");
    return TPackageError::BadTest;
  }
  std::string fault;
  // Returning false stops reading at the first fault. The archive's error is checked before the
  // question's values, and index + 1 numbers questions from 1 in the text.
  test.ReadQuestions(0, test.QuestCount(), [&](int index, TTestQuestion& q) {
    if (test.LastError() != zeNone) {
      fault = "question " + std::to_string(index + 1) +
              " of the embedded test: " + Cp1251ToUtf8(ZipErrorText(test.LastError())) + " (" +
              test.LastErrorDetail() + ")";
      return false;
    }
    if (const std::vector<TModelFault> faults = QuestionRangeFaults(q); !faults.empty()) {
      fault = "the embedded test: " + Cp1251ToUtf8(ModelFaultsText(faults, index));
      return false;
    }
    return true;
  });
  // An empty fault means every question read and passed its ranges.
  if (!fault.empty()) {
    Say(detail, fault);
    return TPackageError::BadTest;
  }
  return TPackageError::None;
}

TPackageError CheckPackageTest(const TPackageBlock& block, std::string* detail) {
  // TMPDIR is used only when it is an absolute path, otherwise /tmp. mkdtemp replaces the X's in
  // place in folder's buffer, so folder then names the made folder.
  const char* tmp = std::getenv("TMPDIR");
  std::string folder =
      std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/orvnet-package-check-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) {
    Say(detail, SystemError("cannot make a folder", folder));
    return TPackageError::ReadFailed;
  }
  const std::string file = folder + "/test.ts2";
  TPackageError result = TPackageError::None;
  if (!WriteFileAtomic(file, block.Test)) {
    Say(detail, SystemError("cannot write", file));
    result = TPackageError::ReadFailed;
  } else {
    result = CheckPackageTestFile(file, block.Password, detail);
  }
  std::error_code ec;
  // The folder is removed whatever the result; a failed removal is ignored and does not change
  // what is returned.
  fs::remove_all(folder, ec);
  return result;
}

bool BuildPackage(const std::string& templateFile, const std::string& testFile,
                  const TPackageBlock& block, const std::string& target, std::string* detail) {
  const Fd tmpl(::open(templateFile.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat tmplStat {};
  // The template must open and be a regular file; its mode is kept for the run bits below.
  if (tmpl.get() < 0 || ::fstat(tmpl.get(), &tmplStat) != 0 || !S_ISREG(tmplStat.st_mode)) {
    Say(detail, SystemError("cannot read the template", templateFile));
    return false;
  }
  const Fd test(::open(testFile.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat testStat {};
  if (test.get() < 0 || ::fstat(test.get(), &testStat) != 0 || !S_ISREG(testStat.st_mode)) {
    Say(detail, SystemError("cannot read the test", testFile));
    return false;
  }
  const auto testSize = static_cast<std::uint64_t>(testStat.st_size);
  // The block length field must hold the whole block.
  const std::uint64_t tailSize = BlockTail(block, 0).size();
  if (testSize + tailSize + 4 > 0xFFFFFFFFu) {
    Say(detail, testFile + ": too large for a package");
    return false;
  }
  // Never over the test or the template themselves (a name chosen by mistake).
  std::error_code ec;
  // equivalent needs both paths to exist, so a missing target is let through at once; an error in
  // ec counts as not the same file.
  if (fs::exists(target, ec) &&
      (fs::equivalent(target, testFile, ec) || fs::equivalent(target, templateFile, ec))) {
    Say(detail, target + ": is the test or the template itself");
    return false;
  }
  AtomicFile out;
  // Writes the template bytes, the 4-byte test size, the test bytes as the file holds them now,
  // then the tail: EncodePackageBlock's layout with the file in place of block.Test. The target
  // changes only at Commit.
  if (!out.Begin(target) ||
      !out.CopyFrom(tmpl.get(), 0, static_cast<std::uint64_t>(tmplStat.st_size)) ||
      !out.Write(IntToBytesBE(static_cast<std::uint32_t>(testSize))) ||
      !out.CopyFrom(test.get(), 0, testSize) ||
      !out.Write(BlockTail(block, static_cast<std::uint32_t>(testSize))) || !out.Commit()) {
    Say(detail, SystemError("cannot write", target));
    return false;
  }
  // The package runs as the template does: its run bits, less the umask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // Keeps the template's permission bits less the umask, and always owner read and write. A
  // template of 0555 under umask 022 gives 0755; 0755 under 077 gives 0700.
  const mode_t mode = (tmplStat.st_mode & 0777 & ~mask) | S_IRUSR | S_IWUSR;
  if (::chmod(target.c_str(), mode) != 0) {
    Say(detail, SystemError("cannot make runnable", target));
    return false;
  }
  return true;
}

}  // namespace orv

namespace orv {

namespace {

// The archive's text of a test object's last error with its detail, e.g.
// "cannot open the file (No such file or directory)".
std::string FailureText(const TZipTest& test) {
  std::string text = Cp1251ToUtf8(ZipErrorText(test.LastError()));
  // The detail is appended in brackets only when the test object gave one.
  if (!test.LastErrorDetail().empty()) text += " (" + test.LastErrorDetail() + ")";
  return text;
}

}  // namespace

std::string PreparePackage(TZipTest& test, const TGlobalOptions& options,
                           const std::string& password, const std::string& copyFile,
                           TPackageBlock& block, std::string* detail) {
  // Starts from the defaults. Test stays empty because BuildPackage reads the file to embed
  // instead.
  block = TPackageBlock();
  block.Comment = test.GetTestInfo();
  // Cut as BlockTail cuts it, so the block holds what is written.
  block.Addition = options.LogoAdditionField.substr(
      0, std::min(options.LogoAdditionField.size(), kPackageAdditionMax));
  block.BonusSystem = options.BonusSystem;
  block.QuestFontSize = options.QuestFontSize;
  block.AnswerFontSize = options.AnswerFontSize;
  block.BackColor = options.BackColor;
  block.AnimateSpeed = options.AnimateSpeed;
  block.ShowPreMark = options.ShowPreMark;
  block.Password = password;
  // Always a compact copy: the test's file may still hold what its changes
  // replaced (they are appended), and a package goes to other people.
  if (!test.SaveCompactCopy(copyFile)) {
    if (detail != nullptr) *detail = "cannot copy the test: " + FailureText(test);
    return {};
  }
  // Without global settings, the block takes the open test's own settings and the copy is embedded
  // as saved.
  if (!options.UseGlobalSettings) {
    test.ReadSettings(block.Settings);
    return copyFile;
  }
  // With global settings, both the block and the copy carry them. The copy is opened with the same
  // password, written, read back and compared, so a write that did not take is refused.
  block.Settings = options.TestSettings;
  TZipTest copy;
  copy.SetTempBase(fs::path(copyFile).parent_path().string());
  if (!copy.Open(copyFile, password)) {
    if (detail != nullptr) *detail = "cannot open the copy: " + FailureText(copy);
    return {};
  }
  copy.WriteSettings(options.TestSettings);
  TTestSettings written;
  copy.ReadSettings(written);
  if (copy.LastError() != 0 || !(written == options.TestSettings)) {
    if (detail != nullptr) *detail = "cannot write the settings into the copy";
    return {};
  }
  return copyFile;
}

TMakePackage MakePackage(const std::string& templateFile, const std::string& testFile,
                         const std::string& password, const TGlobalOptions& options,
                         const std::string& workFolder, const std::string& target,
                         std::uint8_t* openError, std::string* detail) {
  // What is embedded is a copy of the test, so BuildPackage alone would not
  // see that the target is the test itself.
  std::error_code same;
  // Only the test is checked here; BuildPackage still refuses the template itself.
  if (fs::exists(target, same) && fs::equivalent(target, testFile, same)) {
    if (detail != nullptr) *detail = target + ": is the test or the template itself";
    return TMakePackage::BuildFailed;
  }
  TZipTest test;
  test.SetTempBase(workFolder);
  if (!test.Open(testFile, password)) {
    // The archive's own error code goes to openError, and its detail goes to detail.
    if (openError != nullptr) *openError = test.LastError();
    if (detail != nullptr) *detail = test.LastErrorDetail();
    return TMakePackage::TestUnreadable;
  }
  // The copy lives in a folder of its own, removed with it. Never in the
  // test's working folder: that is the process's folder of its base, which
  // the copy's test object would empty when it takes a base of its own (with
  // the default options both bases are the system's temporary folder).
  TWorkFolder copyFolder;
  // copyFolder lives until this function returns, after BuildPackage has read the copy.
  if (!copyFolder.MakeUnique(IncludeBackslash(workFolder), "package-")) {
    if (detail != nullptr)
      *detail = SystemError("cannot make a folder for the copy of the test", workFolder);
    return TMakePackage::BuildFailed;
  }
  const std::string copyFile = copyFolder.Path() + "package-copy.ts2";
  TPackageBlock block;
  const std::string embedded = PreparePackage(test, options, password, copyFile, block, detail);
  // An empty path from PreparePackage means failure with detail already set, so BuildPackage is
  // not run.
  const bool built =
      !embedded.empty() && BuildPackage(templateFile, embedded, block, target, detail);
  return built ? TMakePackage::Made : TMakePackage::BuildFailed;
}

}  // namespace orv
