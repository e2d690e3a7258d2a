/*
 * Turns what a reader took from an exchange file into a new test archive, and loads an existing
 * test for the writers. WriteImportedTest first runs CheckExchangeTest, which reports model range
 * faults as errors and questions that cannot give a mark as warnings. It then converts every
 * question and answer, resolving each attachment through TakeAttachment and FindAttachment against
 * the source's resolved folder. Only while the report holds no error is a test built under a
 * temporary name beside the target and renamed over it under the target's exclusive lock; the
 * temporary and its lock file are removed on every path that reaches the end. LoadForExport opens
 * a test with every question shown, can extract the attachments into "<target>.files", and turns
 * each attachment name into a full path there.
 */
#include "exchange/ExchangeBuild.h"

#include <system_error>

#include "model/AtomicFile.h"
#include "model/Cp1251.h"
#include "model/FileLock.h"
#include "model/Leftovers.h"
#include "model/ModelRanges.h"
#include "model/TestToolsUnit.h"
#include "model/TestUnit.h"
#include "model/UtilsUnit.h"

namespace orv::exchange {

namespace fs = std::filesystem;
using namespace orv::literals;

namespace {

// Concatenates Windows-1251 pieces (literals, numbers' digits, texts).
std::string Say(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view p : parts) s += p;
  return s;
}

std::string Number(std::int64_t v) {
  return std::to_string(v);
}

// The values of an exchange question as the model's check takes them.
TQuestionValues ValuesOf(const TExchangeQuestion& q) {
  // Only the byte sizes of the texts reach the check. The numbers are the wide values as read, so
  // the check sees 300 as 300 rather than 300 wrapped into a byte.
  TQuestionValues v;
  v.QuestType = q.QuestType;
  v.Priority = q.Priority.Value;
  v.TimeLimit = q.TimeLimit.Value;
  v.TextBytes = q.Text.size();
  v.ShownType = q.Attach.ShownType;
  v.Width = q.Attach.Width.Value;
  v.Height = q.Attach.Height.Value;
  v.Answers.reserve(q.Answers.size());
  for (const TExchangeAnswer& a : q.Answers)
    v.Answers.push_back(
        {a.Prior.Value, a.Text.size(), a.Attach.Width.Value, a.Attach.Height.Value});
  return v;
}

// The line a fault of the model's check is about: the value's own line when
// the file gave one, else the question's or answer's.
int LineOf(const TExchangeQuestion& q, const TModelFault& f) {
  // A line of 0 means the file did not give that value, so the question's or answer's own line is
  // used instead.
  const auto or_ = [](int line, int fallback) { return line ? line : fallback; };
  // A fault about the answer count points at the first answer past kMaxAnswers. This depends on
  // the check raising that fault only when the question has more answers than that.
  if (f.Field == TModelField::AnswerCount) return q.Answers[kMaxAnswers].Line;
  // A non-negative Answer index puts the fault on that answer; ValuesOf builds v.Answers one to
  // one from q.Answers, so the index is valid in both.
  if (f.Answer >= 0) {
    const TExchangeAnswer& a = q.Answers[static_cast<std::size_t>(f.Answer)];
    switch (f.Field) {
      case TModelField::Text: return or_(a.TextLine, a.Line);
      case TModelField::Prior: return or_(a.Prior.Line, a.Line);
      case TModelField::Width: return or_(a.Attach.Width.Line, a.Line);
      case TModelField::Height: return or_(a.Attach.Height.Line, a.Line);
      default: return a.Line;
    }
  }
  switch (f.Field) {
    case TModelField::Text: return or_(q.TextLine, q.Line);
    case TModelField::Priority: return or_(q.Priority.Line, q.Line);
    case TModelField::TimeLimit: return or_(q.TimeLimit.Line, q.Line);
    case TModelField::Width: return or_(q.Attach.Width.Line, q.Line);
    case TModelField::Height: return or_(q.Attach.Height.Line, q.Line);
    default: return q.Line;
  }
}

// The questions of a kind whose answers score by priority can give a mark
// only when some answer has a priority above 0.
bool CanGiveMark(const TExchangeQuestion& q) {
  if (q.Answers.empty()) return false;
  // A sequence question scores by the order of its answers, so positive priorities are not needed
  // for it to give a mark.
  if (q.QuestType == qtSequence) return true;
  for (const TExchangeAnswer& a : q.Answers)
    if (a.Prior.Value > 0) return true;
  return false;
}

std::string Shown(std::string_view cp1251, std::size_t most = 80) {
  // Cuts by bytes: a Windows-1251 character is one byte, so a 100-byte text shows as its first 80
  // characters followed by "...".
  if (cp1251.size() <= most) return std::string(cp1251);
  return std::string(cp1251.substr(0, most)) + "...";
}

// The file system's name of a path written in Windows-1251.
fs::path FsPath(std::string_view cp1251) {
  return fs::path(Cp1251ToUtf8(cp1251));
}

bool Inside(const fs::path& file, const fs::path& folder) {
  // Compares path elements, not characters: the folder /a/b holds /a/b/c.png, but not /a/bc.png,
  // because the elements "b" and "bc" differ.
  const auto [f, _] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
  return f == folder.end();
}

// Looks up an attachment as WriteImportedTest says; the file's path, or empty
// (with the reason in the report).
// `folder` is the source's folder with its links resolved.
std::string FindAttachment(const TExchangeAttach& a, const fs::path& sourceFile,
                           const fs::path& folder, const TImportOptions& options, int line,
                           TExchangeReport& report) {
  std::error_code ec;
  const std::string written = a.Path;
  // The bare name after the last separator of either system.
  const std::size_t cut = written.find_last_of("/\\");
  const std::string bare = cut == std::string::npos ? written : written.substr(cut + 1);
  // The kind is judged from the bare name, so a file whose extension is not an attachment kind is
  // dropped with a warning before any lookup.
  if (AttachTypeOfFile(bare) == atNone) {
    report.Warning(line, Say({"вложение \""_w, Shown(written),
                              "\" не взято: файлы такого вида не вкладываются в тест"_w}));
    return {};
  }
  std::vector<fs::path> candidates;
  fs::path asWritten = FsPath(written);
  // The first candidate is the path as written; a relative path is taken from the source's folder.
  candidates.push_back(asWritten.is_absolute() ? asWritten : folder / asWritten);
  // The bare-name candidates are left out when the bare name is empty (a path ending in a
  // separator), "." or "..", since those would name folders.
  if (!bare.empty() && bare != "." && bare != "..") {
    // Built from sourceFile as given, not from its resolved form; canonical below resolves it.
    candidates.push_back(fs::path(sourceFile.string() + ".files") / FsPath(bare));
    candidates.push_back(folder / FsPath(bare));
  }
  bool outside = false;
  for (const fs::path& c : candidates) {
    // canonical resolves links and fails for a missing path, so a candidate that does not exist or
    // is not a regular file is passed over without a report.
    const fs::path real = fs::canonical(c, ec);
    if (ec || !fs::is_regular_file(real, ec)) continue;
    // The test is made on the resolved path, so a link inside the folder that points outside
    // counts as outside.
    if (!options.AllowOutside && !Inside(real, folder)) {
      outside = true;
      continue;
    }
    // The first acceptable candidate wins, in the order they were pushed.
    return real.string();
  }
  // This is an error only when some candidate existed but lay outside the folder and none inside
  // was found; otherwise the attachment is simply missing, which is a warning.
  if (outside)
    report.Error(line, Say({"вложение \""_w, Shown(written),
                            "\" лежит вне папки файла импорта; такие файлы берутся, "
                            "только если это разрешено (--allow-outside)"_w}));
  else
    report.Warning(line, Say({"вложение \""_w, Shown(written), "\" не найдено"_w}));
  return {};
}

TAttachParams Params(const TExchangeAttach& a) {
  TAttachParams p;
  p.AutoStart = a.AutoStart;
  p.ReplaceText = a.ReplaceText;
  // A pop-up cannot go together with replacing the text; when both are set, ReplaceText wins.
  p.ShowInPopup = a.ShowInPopup && !a.ReplaceText;
  p.ShownType = a.ShownType;
  // The narrowing casts run only after CheckExchangeTest reported no error, because
  // WriteImportedTest returns early on any fault.
  p.Width = static_cast<std::uint16_t>(a.Width.Value);
  p.Height = static_cast<std::uint16_t>(a.Height.Value);
  return p;
}

std::string TakeAttachment(const TExchangeAttach& a, int fallbackLine, const fs::path& sourceFile,
                           const fs::path& folder, const TImportOptions& options,
                           TExchangeReport& report) {
  // With no path, the model's no-attachment mark is used; a path that cannot be taken also ends as
  // this mark, after its warning or error.
  if (a.Path.empty()) return std::string(kNoAttachFile);
  std::string found =
      FindAttachment(a, sourceFile, folder, options, a.Line ? a.Line : fallbackLine, report);
  return found.empty() ? std::string(kNoAttachFile) : found;
}

// A name beside `target` no other import of this or another process uses;
// what killed imports left there goes first.
fs::path TemporaryBeside(const fs::path& target) {
  // Leftovers of killed imports in the target's folder are cleared before a new name is taken.
  RemoveDeadTemporaries(target.parent_path());
  return OwnedTemporaryBeside(target, "import");
}

void RemoveTemporary(const fs::path& temp) {
  std::error_code ec;
  // Errors are ignored: after a successful rename the temporary no longer exists.
  fs::remove(temp, ec);
  fs::remove(FileLock::LockFileOf(temp), ec);
}

// The system's reason behind a failure of the test (no space, no
// permission), as " (reason)"; empty when there is none.
std::string Cause(const TZipTest& test) {
  // The detail is UTF-8 from the system and is converted for the report, which is in Windows-1251.
  const std::string& detail = test.LastErrorDetail();
  return detail.empty() ? std::string() : " (" + Utf8ToCp1251(detail) + ")";
}

std::string OneLine(std::string text) {
  // CR and LF become blanks before NormalizeSpaces, so a title from the file or the options never
  // spreads the caption over several lines.
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return NormalizeSpaces(text);
}

}  // namespace

void CheckExchangeTest(const TExchangeTest& source, TExchangeReport& report) {
  for (std::size_t qi = 0; qi < source.Questions.size(); ++qi) {
    const TExchangeQuestion& q = source.Questions[qi];
    // Each model fault becomes an error placed on the line of the value it is about.
    for (TModelFault& f : QuestionValueFaults(ValuesOf(q)))
      report.Error(LineOf(q, f), std::move(f.Text));
    // Only warnings: such a question is still written. The zero-priority warning is given only
    // when the question can give a mark, so a question gets at most one of the two.
    if (!CanGiveMark(q))
      report.Warning(q.Line, q.Answers.empty()
                                 ? std::string("у вопроса нет ответов: он не может дать балла"_w)
                                 : std::string("ни у одного ответа нет приоритета больше 0: "
                                               "вопрос не может дать балла"_w));
    else if (q.Priority.Value == 0)
      report.Warning(q.Priority.Line ? q.Priority.Line : q.Line,
                     std::string("приоритет вопроса 0: ответ на него не влияет на оценку"_w));
  }
}

bool WriteImportedTest(const TExchangeTest& source, const fs::path& sourceFile,
                       const fs::path& target, const TImportOptions& options,
                       TExchangeReport& report) {
  // All checks run before anything else, so the user sees every range fault at once, before any
  // attachment is looked up.
  CheckExchangeTest(source, report);
  if (report.Failed()) return false;

  // The source's folder, its links resolved once for every attachment.
  std::error_code ec;
  // The folder is resolved once, so every Inside test compares resolved attachment paths against a
  // resolved folder.
  const fs::path folder = fs::weakly_canonical(sourceFile, ec).parent_path();
  std::vector<TTestQuestion> questions;
  questions.reserve(source.Questions.size());
  for (const TExchangeQuestion& eq : source.Questions) {
    TTestQuestion q;
    q.QuestType = eq.QuestType;
    q.Priority = static_cast<std::uint8_t>(eq.Priority.Value);
    q.TimeLimit = static_cast<std::uint16_t>(eq.TimeLimit.Value);
    q.Text = eq.Text;
    q.Attach = Params(eq.Attach);
    // Params may carry ShowInPopup from the file; it is cleared because only answers use it.
    q.Attach.ShowInPopup = false;  // a question has no pop-up
    q.AttachFile = TakeAttachment(eq.Attach, eq.Line, sourceFile, folder, options, report);
    // The type is taken from the file actually chosen, including the no-attachment mark.
    q.AttachType = AttachTypeOfFile(q.AttachFile);
    for (const TExchangeAnswer& ea : eq.Answers) {
      TTestAnswer a;
      a.Prior = static_cast<std::int8_t>(ea.Prior.Value);
      a.Text = ea.Text;
      a.Attach = Params(ea.Attach);
      a.AttachFile = TakeAttachment(ea.Attach, ea.Line, sourceFile, folder, options, report);
      a.AttachType = AttachTypeOfFile(a.AttachFile);
      q.Answers.push_back(std::move(a));
    }
    questions.push_back(std::move(q));
  }
  // Attachments outside the folder without AllowOutside are errors and stop the import here,
  // before any file is created.
  if (report.Failed()) return false;

  std::string title;
  // Title order: the option, then the file's own title if it holds more than blanks, then a
  // made-up one naming the source's absolute path.
  if (options.Title)
    title = *options.Title;
  else if (source.Title && !NormalizeSpaces(*source.Title).empty())
    title = *source.Title;
  else
    title = Say({"Импортирован из "_w, Utf8ToCp1251(fs::absolute(sourceFile, ec).string())});
  title = OneLine(title);

  // The test is built under a fresh name in the target's own folder, because
  // std::filesystem::rename cannot move a file across file systems.
  const fs::path temp = TemporaryBeside(target);
  bool ok = false;
  {
    // The scope ends the TZipTest's life before the rename and before the temporary is removed.
    TZipTest test;
    test.OnProgress = options.OnProgress;
    // Short-circuits: the caption and the comment are set only after creation succeeds. A failure
    // without its own error code is reported as a read/write error.
    ok = test.CreateNew(temp.string(), options.Password) && test.SetCaption(title) &&
         test.SetTestInfo(source.Comment);
    if (!ok) {
      report.Error(
          0, Say({"не удается создать тест \""_w, Utf8ToCp1251(temp.string()), "\": "_w,
                  ZipErrorText(test.LastError() ? test.LastError() : std::uint8_t{zeReadWrite}),
                  Cause(test)}));
    } else {
      const std::size_t count = questions.size();
      test.AddQuestions(std::move(questions));
      // Attachments that could not be read leave the questions written without them; this is a
      // warning and not a failure.
      if (test.LastError() == zeAttachFailed)
        report.Warning(0, std::string("некоторые вложения не удалось прочитать: "
                                      "вопросы записаны без них"_w));
      else if (test.LastError() != zeNone) {
        report.Error(0,
                     Say({"вопросы не записаны: "_w, ZipErrorText(test.LastError()), Cause(test)}));
        ok = false;
      }
      // A written count that differs from the number handed over counts as a failure even when no
      // error code was set.
      if (ok && static_cast<std::size_t>(test.QuestCount()) != count) {
        report.Error(0, std::string("вопросы записаны не все"_w));
        ok = false;
      }
    }
  }
  if (ok) {
    // Under the target's lock: no change of another program is lost to the
    // rename, and none sees half of it.
    FileLock lock(target, FileLock::Exclusive);
    // ec may hold an error from weakly_canonical or absolute earlier; it is cleared so that only
    // the rename's result is tested.
    ec.clear();
    fs::rename(temp, target, ec);
    if (ec) {
      report.Error(0, Say({"не удается записать тест \""_w, Utf8ToCp1251(target.string()), "\": "_w,
                           Utf8ToCp1251(ec.message())}));
      ok = false;
    } else {
      SyncFolderOf(target);
    }
  }
  // Runs on every path that reaches here, after success too, so no temporary or lock file is left
  // behind.
  RemoveTemporary(temp);
  return ok;
}

fs::path AttachmentsFolderOf(const fs::path& target) {
  // Appends to the whole name, so "t.gift" gives "t.gift.files" and the extension is kept.
  return fs::path(target.string() + ".files");
}

bool HasAttachment(const std::string& attachFile) {
  // Both an empty name and kNoAttachFile mean that there is no attachment.
  return !attachFile.empty() && attachFile != kNoAttachFile;
}

bool LoadForExport(const fs::path& testFile, const std::string& password, const fs::path& target,
                   TExportSource& out, TExchangeReport& report,
                   const std::function<void(int)>& onProgress, bool extractAttachments) {
  TZipTest test;
  test.ShowDisabled = true;  // the editor's list: every question
  test.ProgressEnabled = false;
  if (!test.Open(testFile.string(), password)) {
    report.Error(0, Say({"Не удается загрузить файл теста. Произошла ошибка \""_w,
                         ZipErrorText(test.LastError()), "\""_w}));
    return false;
  }
  // The folder is computed even when nothing is extracted, because place still turns entry names
  // into paths inside it.
  const fs::path folder = AttachmentsFolderOf(target);
  if (extractAttachments) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) {
      report.Error(
          0, Say({"Не удается создать директорию \""_w, Utf8ToCp1251(folder.string()), "\""_w}));
      return false;
    }
    // An extraction error is recorded but loading goes on, so every question is still read and
    // every missing attachment named; the result is false through report.Failed().
    test.ExtractAttachmentsTo(folder.string());
    if (test.LastError() != zeNone)
      report.Error(0, Say({"вложения теста не извлечены: "_w, ZipErrorText(test.LastError())}));
  }

  out.Title = test.GetCaption();
  out.Comment = test.GetTestInfo();
  const int n = test.QuestCount();
  out.Questions.clear();
  out.Questions.reserve(static_cast<std::size_t>(n));
  // Turns an entry name into its full path in the attachments folder. A missing file is an error
  // only when extraction was asked for, since only then should the folder hold it.
  const auto place = [&](std::string& file, int index) {
    if (!HasAttachment(file)) {
      file = std::string(kNoAttachFile);
      return;
    }
    const fs::path path = folder / file;
    std::error_code e;
    if (extractAttachments && !fs::is_regular_file(path, e))
      report.Error(0, Say({"вопрос "_w, Number(index + 1), ": вложение "_w, file,
                           " отсутствует в тесте"_w}));
    file = path.string();
  };
  // The callback returns true even for an unreadable question, so reading goes on; that question
  // is left out of out.Questions, but its error makes the load fail.
  test.ReadQuestions(0, n, [&](int index, TTestQuestion& q) {
    if (test.LastError() != zeNone) {
      report.Error(0, Say({"вопрос "_w, Number(index + 1), " не читается: "_w,
                           ZipErrorText(test.LastError())}));
      return true;
    }
    place(q.AttachFile, index);
    for (TTestAnswer& a : q.Answers) place(a.AttachFile, index);
    out.Questions.push_back(std::move(q));
    // Percent of the questions read: with n = 4, the question at index 1 reports 50. It is called
    // only for questions that could be read.
    if (onProgress) onProgress(static_cast<int>((index + 1) * 100 / n));
    return true;
  });
  return !report.Failed();
}

}  // namespace orv::exchange
