/*
 * Converts an old-format test archive into a new test. Convert opens the zip, checks sizes, and
 * extracts every entry into a folder of its own run, trying two passwords. It then reads Main.ust
 * through ParseOldQuestions and points each attachment at its extracted file. The archive comment
 * is split into title and description, the test is built in a temporary file beside the target,
 * and that file is renamed in under the target's lock. ParseOldQuestions reads one value per line
 * through QuestionsParser and LineReader, decoding each text with DecodeOldText. Failures leave a
 * Windows-1251 reason in error_, while dropped attachments become warnings in warning_.
 */
#include "editing/Converter.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

#include "editing/TestList.h"
#include "model/AtomicFile.h"
#include "model/Cp1251.h"
#include "model/FileLock.h"
#include "model/Leftovers.h"
#include "model/ModelRanges.h"
#include "model/TestToolsUnit.h"
#include "model/TestUnit.h"
#include "model/UtilsUnit.h"
#include "model/WorkFolder.h"
#include "model/ZipArchive.h"

namespace orv {

namespace fs = std::filesystem;
using namespace orv::literals;

namespace {

// The reasons a conversion fails (Windows-1251).
constexpr std::string_view kEndsEarly =
    "файл Main.ust кончается раньше, чем описаны все вопросы (строка %s)"_w;
constexpr std::string_view kNotNumber =
    "в строке %s файла Main.ust должно быть число, а записано \"%s\""_w;
constexpr std::string_view kOutOfRange =
    "в строке %s файла Main.ust число %s вне пределов %s..%s"_w;
constexpr std::string_view kOutOfModel = "вопрос %s файла Main.ust: %s"_w;
constexpr std::string_view kTooManyAnswers = "у вопроса %s больше 255 ответов (%s)"_w;
constexpr std::string_view kTooManyQuestions = "в файле Main.ust больше %s вопросов (%s)"_w;
constexpr std::string_view kTextTooLong = "в строке %s файла Main.ust текст длиннее 65535 байт"_w;
constexpr std::string_view kBadAttachName =
    "у вопроса %s имя вложения \"%s\" - не простое имя файла (в нем есть папка)"_w;
constexpr std::string_view kNotOldTest =
    "файл \"%s\" не читается как тест старого формата (не архив или архив поврежден)"_w;
constexpr std::string_view kUnsafeEntry =
    "в архиве \"%s\" есть файл, имя которого содержит папку или путь"_w;
constexpr std::string_view kTooLarge = "архив \"%s\" слишком велик для теста"_w;
constexpr std::string_view kNoQuestions = "в архиве \"%s\" нет файла Main.ust"_w;
constexpr std::string_view kWrongPassword =
    "файл \"%s\" архива не открывается паролем тестов старого формата"_w;
constexpr std::string_view kCannotExtract = "не удается извлечь файл \"%s\" архива"_w;
constexpr std::string_view kCannotMakeFolder = "не удается создать рабочую папку \"%s\""_w;
constexpr std::string_view kCannotCreate = "не удается создать тест \"%s\": %s"_w;
constexpr std::string_view kNotWritten = "вопросы не записаны: %s"_w;
constexpr std::string_view kCannotRename = "не удается записать тест \"%s\": %s"_w;
constexpr std::string_view kMissingAttach =
    "вложение \"%s\" вопроса %s отсутствует в архиве; вопрос записан без него"_w;

// Numbers go into the messages as decimal text.
std::string Number(std::int64_t v) {
  return std::to_string(v);
}

// Long values are cut to 80 bytes plus "..." so one bad line cannot flood a message.
std::string Shown(std::string_view cp1251) {
  constexpr std::size_t most = 80;
  if (cp1251.size() <= most) return std::string(cp1251);
  return std::string(cp1251.substr(0, most)) + "...";
}

// The lines of a text, ended by LF or CR LF (the last may have no end).
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}

  // LF ends a line and a CR right before it is dropped; a lone CR stays in the line. Text ending
  // in LF yields no final empty line, and empty text yields no line at all.
  bool Next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) {
      line = text_.substr(pos_);
      pos_ = text_.size();
    } else {
      line = text_.substr(pos_, end - pos_);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      pos_ = end + 1;
    }
    ++number_;
    return true;
  }
  // The count of lines returned so far, used for the line numbers in messages.
  int Number() const { return number_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  int number_ = 0;
};

std::string_view TrimNumber(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

class QuestionsParser {
 public:
  QuestionsParser(std::string_view text, std::string& error) : lines_(text), error_(error) {}

  bool Line(std::string_view& line) {
    if (lines_.Next(line)) return true;
    error_ = FillText(kEndsEarly, {Number(lines_.Number() + 1)});
    return false;
  }

  // The order of checks matters. A digit string too large for int64 is reported as out of range
  // with its text, not as "not a number". Empty text, a plus sign or trailing characters give "not
  // a number". Only a parsed value is then checked against least..most.
  bool Int(std::int64_t least, std::int64_t most, std::int64_t& value) {
    std::string_view line;
    if (!Line(line)) return false;
    const std::string_view s = TrimNumber(line);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec == std::errc::result_out_of_range && end == s.data() + s.size()) {
      error_ =
          FillText(kOutOfRange, {Number(lines_.Number()), Shown(s), Number(least), Number(most)});
      return false;
    }
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
      error_ = FillText(kNotNumber, {Number(lines_.Number()), Shown(line)});
      return false;
    }
    if (value < least || value > most) {
      error_ = FillText(kOutOfRange,
                        {Number(lines_.Number()), std::string(s), Number(least), Number(most)});
      return false;
    }
    return true;
  }

  // The length limit is checked on the stored line before decoding, so no text longer than
  // kMaxTextLength is built.
  bool Text(std::string& text) {
    std::string_view line;
    if (!Line(line)) return false;
    if (line.size() > kMaxTextLength) {
      error_ = FillText(kTextTooLong, {Number(lines_.Number())});
      return false;
    }
    text = DecodeOldText(line);
    return true;
  }

  int LineNumber() const { return lines_.Number(); }

 private:
  LineReader lines_;
  std::string& error_;
};

// Letters folded by the rules of Windows-1251, for names of a file system
// that ignored their case.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  // Both names go through UpperCase, so they match when they differ only in letter case.
  return UpperCase(a) == UpperCase(b);
}

// A name beside `target` no other conversion of this or another process
// uses; what killed conversions left there goes first.
fs::path TemporaryBeside(const fs::path& target) {
  // Temporaries left by conversions that died are cleared from the target's folder before a new
  // name is taken.
  RemoveDeadTemporaries(target.parent_path());
  return OwnedTemporaryBeside(target, "convert");
}

// Removes the file and its lock file. A missing file is no error, since failures only land in ec.
void RemoveTemporary(const fs::path& temp) {
  std::error_code ec;
  fs::remove(temp, ec);
  fs::remove(FileLock::LockFileOf(temp), ec);
}

// The size comes from file_size and is refused above most before any allocation. The result tells
// whether every byte arrived.
bool ReadWholeFile(const fs::path& path, std::uint64_t most, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec || size > most) return false;
  out.assign(static_cast<std::size_t>(size), '\0');
  in.read(out.data(), static_cast<std::streamsize>(size));
  return static_cast<std::uintmax_t>(in.gcount()) == size;
}

}  // namespace

// Each byte plus one, modulo 256: stored 0x40 gives 0x41 and 0xFF gives 0x00. EncodeOldText
// subtracts one, so the two undo each other.
std::string DecodeOldText(std::string_view stored) {
  std::string text(stored);
  for (char& c : text) c = static_cast<char>(static_cast<unsigned char>(c) + 1);
  return text;
}

std::string EncodeOldText(std::string_view text) {
  std::string stored(text);
  for (char& c : stored) c = static_cast<char>(static_cast<unsigned char>(c) - 1);
  return stored;
}

// Layout, one value per line: the question count, then for each question its text, attachment
// name, priority (0..255), time limit (0..65535), kind, and answer count, then each answer's text
// and value (-128..127). Any failure returns false with error set, leaving the questions parsed so
// far in questions.
bool ParseOldQuestions(std::string_view text, std::vector<TTestQuestion>& questions,
                       std::string& error, const std::function<void(int)>& progress) {
  questions.clear();
  error.clear();
  QuestionsParser p(text, error);
  std::int64_t n = 0;
  if (!p.Int(0, std::numeric_limits<std::int64_t>::max(), n)) return false;
  // The count is read without an upper bound so a huge count is refused by this message, which
  // names it, rather than as an out-of-range line.
  if (n > static_cast<std::int64_t>(kMaxOldQuestions)) {
    error = FillText(kTooManyQuestions, {Number(kMaxOldQuestions), Number(n)});
    return false;
  }
  // Nothing is reserved for the count: a count the text cannot hold fails
  // when the text ends, having built no more than the text describes.
  for (std::int64_t k = 0; k < n; ++k) {
    TTestQuestion q;
    q.Attach.ShownType = 1;
    std::string attach;
    std::int64_t value = 0;
    if (!p.Text(q.Text)) return false;
    if (!p.Text(attach)) return false;
    // An empty name leaves AttachFile and AttachType as a fresh question has them.
    if (!attach.empty()) {
      if (!IsSafeEntryName(attach)) {
        error = FillText(kBadAttachName, {Number(k + 1), Shown(attach)});
        return false;
      }
      q.AttachFile = attach;
      q.AttachType = AttachTypeOfFile(attach);
    }
    if (!p.Int(0, 255, value)) return false;
    q.Priority = static_cast<std::uint8_t>(value);
    if (!p.Int(0, 65535, value)) return false;
    q.TimeLimit = static_cast<std::uint16_t>(value);
    std::string_view kind;
    if (!p.Line(kind)) return false;
    // Only the first character counts: '1' is several choices, '2' a typed answer. Anything else,
    // an empty line included, keeps the type a fresh TTestQuestion has.
    if (!kind.empty() && kind[0] == '1')
      q.QuestType = qtMultiple;
    else if (!kind.empty() && kind[0] == '2')
      q.QuestType = qtInput;
    // More than 255 answers is refused with the count, whatever it is.
    std::int64_t m = 0;
    if (!p.Int(0, std::numeric_limits<std::int64_t>::max(), m)) return false;
    if (m > static_cast<std::int64_t>(kMaxAnswers)) {
      error = FillText(kTooManyAnswers, {Number(k + 1), Number(m)});
      return false;
    }
    // The reserve is bounded, since m is at most kMaxAnswers here.
    q.Answers.reserve(static_cast<std::size_t>(m));
    for (std::int64_t j = 0; j < m; ++j) {
      TTestAnswer a;
      if (!p.Text(a.Text)) return false;
      // Typed answers keep their synonyms, with the old separator replaced by the current one.
      if (q.QuestType == qtInput)
        for (char& c : a.Text)
          if (c == kOldSynonymSeparator) c = kSynonymSeparator;
      if (!p.Int(-128, 127, value)) return false;
      a.Prior = static_cast<std::int8_t>(value);
      q.Answers.push_back(std::move(a));
    }
    // The fields' widths hold more than the model means (a priority of 255,
    // an answer value of -128): what the editor could not have made is
    // refused, not converted.
    if (const std::vector<TModelFault> faults = QuestionRangeFaults(q); !faults.empty()) {
      error = FillText(kOutOfModel, {Number(k + 1), ModelFaultsText(faults)});
      return false;
    }
    questions.push_back(std::move(q));
    // n is at least 1 inside the loop, so there is no division by zero. With n = 3 the reports are
    // 33, 66 and 100, so they never decrease. A count of 0 reports nothing.
    if (progress) progress(static_cast<int>((k + 1) * 100 / n));
  }
  return true;
}

void TConverter::SetWorkFolder(std::string_view folder) {
  workFolder_ = std::string(folder);
  // A trailing '/' lets later code append names directly.
  if (!workFolder_.empty() && workFolder_.back() != '/') workFolder_ += '/';
}

bool TConverter::Fail(std::string text) {
  error_ = std::move(text);
  return false;
}

bool TConverter::Convert(const std::string& source, const std::string& target) {
  // Every call starts from empty error, warning and run folder, so the getters describe only this
  // conversion.
  error_.clear();
  warning_.clear();
  runFolder_.clear();
  const std::string shownSource = Shown(Utf8ToCp1251(source));

  // A folder of this run's own, removed with everything in it when the
  // conversion ends.
  std::error_code ec;
  std::string parent = workFolder_;
  // An empty work folder means the system's temporary folder. A failed create_directories is not
  // checked here; MakeUnique then fails and reports it.
  if (parent.empty()) parent = (fs::temp_directory_path(ec) / "").string();
  fs::create_directories(parent, ec);
  TWorkFolder run;
  if (!run.MakeUnique(parent, "conv-"))
    return Fail(FillText(kCannotMakeFolder, {Shown(Utf8ToCp1251(parent))}));
  runFolder_ = run.Path();

  ZipReader reader;
  const ZipResult opened = reader.Open(source, kStandardZipSignatures);
  if (opened != ZipResult::Ok) {
    // The reader's detail text is what distinguishes an unsafe entry name from a damaged or
    // foreign archive.
    if (reader.LastDetail().find("unsafe name") != std::string::npos)
      return Fail(FillText(kUnsafeEntry, {shownSource}));
    return Fail(FillText(kNotOldTest, {shownSource}));
  }
  std::uint64_t content = 0;
  const ZipEntryInfo* questionsEntry = nullptr;
  // The total uncompressed size is checked before anything is extracted. If several entries match
  // Main.ust in case-insensitive form, the last one is used.
  for (const ZipEntryInfo& e : reader.Entries()) {
    content += e.UncompressedSize;
    if (SameNameIgnoringCase(e.Name, kOldQuestionsEntry)) questionsEntry = &e;
  }
  if (content > kMaxOldArchiveContent) return Fail(FillText(kTooLarge, {shownSource}));
  if (!questionsEntry) return Fail(FillText(kNoQuestions, {shownSource}));
  if (questionsEntry->UncompressedSize > kMaxOldQuestionsFile)
    return Fail(FillText(kTooLarge, {shownSource}));

  // Every entry into the run's folder, under the first password or, when
  // it refuses the entry, the second.
  const auto diskPath = [&](const std::string& name) {
    return fs::path(runFolder_) / Cp1251ToUtf8(name);
  };
  for (const ZipEntryInfo& e : reader.Entries()) {
    // The second password is tried only when the first is refused as wrong. Any other error fails
    // at once.
    ZipResult r = reader.ExtractToFile(e, kOldTestPassword, diskPath(e.Name));
    if (r == ZipResult::WrongPassword)
      r = reader.ExtractToFile(e, kOldTestPassword2, diskPath(e.Name));
    if (r == ZipResult::WrongPassword) return Fail(FillText(kWrongPassword, {Shown(e.Name)}));
    if (r != ZipResult::Ok) return Fail(FillText(kCannotExtract, {Shown(e.Name)}));
  }

  std::string text;
  const fs::path questionsFile = diskPath(questionsEntry->Name);
  // The read is bounded by the same limit as the entry's declared size. That limit holds even if
  // the extracted file is larger than the archive said.
  if (!ReadWholeFile(questionsFile, kMaxOldQuestionsFile, text))
    return Fail(FillText(kCannotExtract, {Shown(questionsEntry->Name)}));
  fs::remove(questionsFile, ec);

  std::vector<TTestQuestion> questions;
  std::string reason;
  if (!ParseOldQuestions(text, questions, reason, OnProgress)) return Fail(reason);
  // The text is released before the test is built, since only the parsed questions are needed from
  // here.
  text.clear();
  text.shrink_to_fit();

  // Attachment names become the extracted files (their letters' case as the
  // archive has it: the older system's file names ignored case).
  for (std::size_t k = 0; k < questions.size(); ++k) {
    TTestQuestion& q = questions[k];
    if (q.AttachFile == kNoAttachFile) continue;
    const ZipEntryInfo* found = nullptr;
    // The questions file itself is never taken as an attachment, and the last case-insensitive
    // match wins.
    for (const ZipEntryInfo& e : reader.Entries())
      if (&e != questionsEntry && SameNameIgnoringCase(e.Name, q.AttachFile)) found = &e;
    // A missing attachment does not fail the conversion. The question keeps no attachment, and the
    // warning numbers it from 1.
    if (!found) {
      if (!warning_.empty()) warning_ += '\n';
      warning_ += FillText(kMissingAttach, {Shown(q.AttachFile), Number(static_cast<int>(k) + 1)});
      q.AttachFile = std::string(kNoAttachFile);
      q.AttachType = atNone;
      continue;
    }
    // The attachment now names the extracted file inside the run's folder, which the test reads
    // when the questions are added.
    q.AttachFile = diskPath(found->Name).string();
  }
  // The title before 0xA4, the comment after it.
  std::string title = reader.Comment();
  reader.Close();
  std::string comment;
  // Without the separator the whole comment is the title and the description stays empty.
  const std::size_t cut = title.find(kOldCommentSeparator);
  if (cut != std::string::npos) {
    comment = title.substr(cut + 1);
    title.resize(cut);
  }

  const fs::path targetPath(target);
  // The temporary lies in the target's own folder, so the rename below does not cross file
  // systems.
  const fs::path temp = TemporaryBeside(targetPath);
  bool ok = false;
  {
    TZipTest test;
    test.ProgressEnabled = false;
    test.SetTempBase(runFolder_);
    const std::size_t count = questions.size();
    if (!test.CreateNew(temp.string(), "") || !test.SetCaption(title) ||
        !test.SetTestInfo(EncodeLineBreaks(comment))) {
      // A LastError of zero is reported as zeReadWrite, so the message always carries a reason.
      error_ =
          FillText(kCannotCreate,
                   {Shown(Utf8ToCp1251(target)),
                    ZipErrorText(test.LastError() ? test.LastError() : std::uint8_t{zeReadWrite})});
    } else {
      test.AddQuestions(std::move(questions));
      // zeAttachFailed still counts as success and becomes a warning below. A question count short
      // of the parsed one fails with zeUnknown.
      if (test.LastError() != zeNone && test.LastError() != zeAttachFailed)
        error_ = FillText(kNotWritten, {ZipErrorText(test.LastError())});
      else if (static_cast<std::size_t>(test.QuestCount()) != count)
        error_ = FillText(kNotWritten, {ZipErrorText(zeUnknown)});
      else
        ok = true;
      if (ok && test.LastError() == zeAttachFailed) {
        if (!warning_.empty()) warning_ += '\n';
        warning_ += ZipErrorText(zeAttachFailed);
      }
    }
  }
  if (ok) {
    // Under the target's lock: no other program sees half of the change.
    FileLock lock(targetPath, FileLock::Exclusive);
    // ec may still hold an error from earlier calls, so it is cleared before the rename is judged.
    ec.clear();
    fs::rename(temp, targetPath, ec);
    if (ec) {
      error_ = FillText(kCannotRename, {Shown(Utf8ToCp1251(target)), Utf8ToCp1251(ec.message())});
      ok = false;
    } else {
      // Syncs the target's folder once the rename has succeeded.
      SyncFolderOf(targetPath);
    }
  }
  // Runs on every outcome. After a successful rename the temporary no longer exists, so only its
  // lock file is removed.
  RemoveTemporary(temp);
  return ok;
}

}  // namespace orv
