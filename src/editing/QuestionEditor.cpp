/*
 * Runs one editing session over a test file: Begin copies the test to a working copy beside it and
 * opens that copy in the shared TZipTest, every change goes into the copy, and Apply, Finish or
 * Cancel decide what reaches the test. rows_ mirrors the question list and names_ holds the entry
 * names without extensions, in the same order. After each archive change the expected names are
 * compared with the archive's, and on a mismatch or failure the rows are read again from the
 * working copy. The test object's ShowDisabled and ExtractAttaches flags are saved at Begin and
 * given back by End.
 */
#include "editing/QuestionEditor.h"

#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "editing/TestList.h"
#include "editing/TestProperties.h"
#include "model/AtomicFile.h"
#include "model/FileLock.h"
#include "model/TestToolsUnit.h"
#include "model/TestUnit.h"
#include "model/UtilsUnit.h"
#include "settings/GlobalOptionsUnit.h"

namespace orv {

namespace fs = std::filesystem;
namespace qt = qedit_texts;

namespace {

// The one byte between the synonyms of a typed answer; SplitSynonyms and JoinSynonyms use only
// this byte.
constexpr char kSynonymSeparator = '\xA6';

// A path in a message: the system's bytes as the user reads them.
std::string Shown(const std::string& path) {
  // A path that fits the code page is converted so it reads right inside a Windows-1251 message;
  // any other path keeps its bytes.
  return IsCp1251Representable(path) ? Utf8ToCp1251(path) : path;
}

// The entry names without their extensions, which switching changes.
std::vector<std::string> Stems(const std::vector<std::string>& names) {
  std::vector<std::string> stems;
  stems.reserve(names.size());
  // Cuts at the last dot: "a.b.txt" gives "a.b"; with no dot rfind gives npos and substr keeps the
  // whole name.
  for (const std::string& n : names) stems.push_back(n.substr(0, n.rfind('.')));
  return stems;
}

TEditOutcome Failure(std::string message, std::string_view caption = qt::kCaptionError) {
  return TEditOutcome{std::move(message), std::string(caption)};
}

}  // namespace

// Answer value ranges per kind: single 0..10, typed and multiple -10..10, and any other kind
// numbers its answers 0..answerCount-1 under the order heading; 4 answers give 0..3, and 0 answers
// give 0..0 through the max.
TKindRule KindRule(int kind, int answerCount) {
  TKindRule rule;
  rule.Heading = qt::kHeadingPriority;
  switch (kind) {
    case qtSingle:
      rule.Min = 0;
      rule.Max = 10;
      break;
    case qtInput:
      rule.Min = -10;
      rule.Max = 10;
      // Typed answers show the synonym buttons, and their answers take no attachments.
      rule.Synonyms = true;
      rule.AnswerAttaches = false;
      break;
    case qtMultiple:
      rule.Min = -10;
      rule.Max = 10;
      break;
    default:
      rule.Min = 0;
      rule.Max = std::max(answerCount - 1, 0);
      rule.Heading = qt::kHeadingOrder;
      break;
  }
  return rule;
}

// Returns the first failed check in a fixed order: text, at least one answer, a positive value,
// then count and distinct values.
std::string CheckQuestion(const TTestQuestion& q) {
  if (NormalizeSpaces(q.Text).empty()) return std::string(qt::kNoText);
  if (q.Answers.empty()) return std::string(qt::kNoAnswers);
  // The sequence kind is exempt because its values are order numbers starting at 0.
  if (q.QuestType != qtSequence && std::none_of(q.Answers.begin(), q.Answers.end(),
                                                [](const TTestAnswer& a) { return a.Prior > 0; }))
    return std::string(qt::kNoPositive);
  // A typed answer needs no second answer and no distinct values, so it passes here.
  if (q.QuestType == qtInput) return {};
  if (q.Answers.size() == 1) return std::string(qt::kOneAnswer);
  const bool allSame = std::all_of(q.Answers.begin(), q.Answers.end(), [&](const TTestAnswer& a) {
    return a.Prior == q.Answers.front().Prior;
  });
  // Values such as {3,3,3} are refused: the message names order numbers for a sequence and
  // priorities otherwise.
  if (allSame) return std::string(q.QuestType == qtSequence ? qt::kSameOrder : qt::kSamePriority);
  return {};
}

TTestQuestion NewQuestion(std::string_view text, TGlobalOptions& options) {
  TTestQuestion q;
  q.Text = std::string(text);
  // A stored kind above qtSequence falls back to the single kind.
  q.QuestType = options.DefQuestType <= qtSequence ? options.DefQuestType
                                                   : static_cast<std::uint8_t>(qtSingle);
  // Priority forced into 1..10, so an option of 0 gives 1; the time is capped at 180.
  q.Priority = static_cast<std::uint8_t>(std::clamp<int>(options.DefQuestPriority, 1, 10));
  q.TimeLimit = std::min<std::uint16_t>(options.DefQuestTime, 180);
  int count = 2;
  // Only a typed answer takes the option's count, clamped to 1..254; other kinds get 2 answers and
  // reset the option to 2, so the next typed question also starts with 2.
  if (q.QuestType == qtInput)
    count = std::clamp<int>(options.DefAnswersCount, 1, 254);
  else
    options.DefAnswersCount = 2;
  q.Answers.resize(static_cast<std::size_t>(count));
  // The first answer is valued 1, so the new question already has the positive value CheckQuestion
  // asks for.
  q.Answers.front().Prior = 1;
  return q;
}

// Always yields at least one row: empty text gives one empty row, and with S for the separator
// "aSbS" gives "a", "b", "".
std::vector<std::string> SplitSynonyms(std::string_view text) {
  std::vector<std::string> rows;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(kSynonymSeparator, start);
    // When no separator is left, substr with npos takes the rest of the text.
    rows.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return rows;
}

// Empty rows are skipped and no separator leads or trails: {"a", "", "b"} gives "aSb".
std::string JoinSynonyms(const std::vector<std::string>& rows) {
  std::string out;
  for (const std::string& row : rows) {
    if (row.empty()) continue;
    if (!out.empty()) out += kSynonymSeparator;
    out += row;
  }
  return out;
}

TQuestionEditor::TQuestionEditor(TZipTest& test, TGlobalOptions& options)
    : test_(test), options_(options) {}

// Cancel here removes the working copy and gives the test object its flags back.
TQuestionEditor::~TQuestionEditor() {
  if (running_) Cancel();
}

TEditOutcome TQuestionEditor::Begin(const std::string& testFile, const std::string& password) {
  // Every run starts from a clean state, and the object's flags are saved first so End can restore
  // them.
  testFile_ = testFile;
  workingCopy_ = testFile + std::string(kWorkingCopySuffix);
  password_ = password;
  rows_.clear();
  changed_ = false;
  showDisabled_ = test_.ShowDisabled;
  extractAttaches_ = test_.ExtractAttaches;
  // A working copy an earlier run left (its OK could not replace the test)
  // holds that run's changes: it is kept aside under a free name, never
  // overwritten.
  std::error_code ec;
  // Tries names ending .1 to .999 and stops at the first rename that does not report an existing
  // target.
  if (fs::exists(workingCopy_, ec)) {
    for (int n = 1; n < 1000; ++n) {
      const std::string aside = workingCopy_ + "." + std::to_string(n);
      std::string detail;
      if (RenameNoReplace(workingCopy_, aside, detail) != RenameResult::TargetExists) break;
    }
  }
  // The test is read under a shared lock; the copy is written atomically, so a failure leaves no
  // half copy.
  if (!CopyFileAtomic(testFile_, workingCopy_, true, false))
    return Failure(std::string(qt::kNoBackup));
  // During the run disabled questions are listed too, and listing does not extract attachments.
  test_.ShowDisabled = true;
  test_.ExtractAttaches = false;
  if (!test_.Open(workingCopy_, password_)) {
    const std::string text(ZipErrorText(test_.LastError()));
    // Cancel does nothing unless running_ is set, so it is set first; the copy is then removed and
    // the flags restored.
    running_ = true;
    Cancel();
    return Failure(FormatMessage(qt::kCannotOpen, text));
  }
  running_ = true;
  ReloadRows();
  return {};
}

std::string TQuestionEditor::WindowCaption() {
  return FillText(qt::kWindowCaption, {test_.GetCaption(), Shown(ExtractFileName(testFile_))});
}

void TQuestionEditor::ReloadRows() {
  rows_.clear();
  // Outside a run the rows stay empty.
  if (!running_) return;
  // The list as the working copy holds it now, whatever a failed change
  // left in memory.
  if (!test_.Open(workingCopy_, password_)) return;
  // Attachments are not extracted while every question is read for the list.
  test_.ExtractAttaches = false;
  const int count = test_.QuestCount();
  rows_.resize(static_cast<std::size_t>(count));
  test_.ReadQuestions(0, count, [&](int index, TTestQuestion& q) {
    TQuestionRow& row = rows_[static_cast<std::size_t>(index)];
    row.Enabled = test_.IsQuestionEnabled(index);
    // The error is checked for each question: an unreadable one becomes a damaged row whose text
    // names the archive's error.
    if (test_.LastError() != zeNone) {
      row.Damaged = true;
      row.Error = test_.LastError();
      row.Text = FormatMessage(qt::kDamagedRow, ZipErrorText(row.Error));
    } else {
      row.Text = q.Text;
    }
    return true;
  });
  // names_ is taken in the same pass so it matches rows_ index for index.
  names_ = Stems(test_.QuestionNames());
  // From now on a question read for editing brings its attachments.
  test_.ExtractAttaches = true;
}

bool TQuestionEditor::InStep(const std::vector<std::string>& expected) {
  // Another program may have changed the working copy since the rows were
  // read (the archive then works on the questions by name): the rows are
  // read again rather than left to drift.
  if (Stems(test_.QuestionNames()) == expected) {
    names_ = expected;
    return true;
  }
  ReloadRows();
  return false;
}

TEditOutcome TQuestionEditor::Check(std::string_view format) {
  if (test_.LastError() == zeNone) return {};
  TEditOutcome out = Failure(FormatMessage(format, ZipErrorText(test_.LastError())));
  // What is in memory may no longer match the archive after a failed change, so the rows are
  // rebuilt from the working copy.
  ReloadRows();
  return out;
}

TEditOutcome TQuestionEditor::Add(const TTestQuestion& q, int position) {
  test_.InsertQuestion(q, position);
  if (TEditOutcome failed = Check(qt::kCannotAdd); !failed.Ok()) return failed;
  changed_ = true;
  // The expected list is the old names with the archive's name at `position` inserted: names {a,
  // b}, insert at 1, archive {a, x, b} gives {a, x, b}.
  std::vector<std::string> expected = names_;
  const std::vector<std::string> now = Stems(test_.QuestionNames());
  // A position outside either list cannot be traced, so the rows are rebuilt instead.
  if (position < 0 || position >= static_cast<int>(now.size()) ||
      position > static_cast<int>(expected.size())) {
    ReloadRows();
    return {};
  }
  expected.insert(expected.begin() + position, now[static_cast<std::size_t>(position)]);
  if (!InStep(expected)) return {};
  TQuestionRow row;
  row.Text = q.Text;
  // The new row is enabled and not damaged, as TQuestionRow's defaults give.
  rows_.insert(rows_.begin() + position, row);
  return {};
}

TEditOutcome TQuestionEditor::Load(int index, TTestQuestion& q) {
  // Attachments left by an earlier question are cleared before this one is extracted.
  test_.ClearTemp();
  TTestQuestion read;
  test_.ReadQuestion(index, read);
  if (test_.LastError() != zeNone) {
    const std::uint8_t code = test_.LastError();
    // The list row is marked damaged too, so the list shows why the question would not open.
    if (index >= 0 && index < Count()) {
      TQuestionRow& row = rows_[static_cast<std::size_t>(index)];
      row.Damaged = true;
      row.Error = code;
      row.Text = FormatMessage(qt::kDamagedRow, ZipErrorText(code));
    }
    // Drops any attachments the failed read already extracted; `q` is left untouched.
    test_.ClearTemp();
    return Failure(FormatMessage(qt::kCannotRead, ZipErrorText(code)));
  }
  q = std::move(read);
  return {};
}

TEditOutcome TQuestionEditor::Save(int index, const TTestQuestion& q) {
  if (options_.CheckErrors) {
    if (std::string fault = CheckQuestion(q); !fault.empty()) return Failure(std::move(fault));
  }
  test_.WriteQuestion(index, q);
  if (test_.LastError() != zeNone) {
    // The question stays as it was stored; the page keeps what was typed.
    return Failure(FormatMessage(qt::kNotSaved, ZipErrorText(test_.LastError())));
  }
  changed_ = true;
  // The row is only patched when the list still matches; otherwise InStep has already rebuilt it
  // from the archive.
  if (InStep(names_)) {
    TQuestionRow& row = rows_[static_cast<std::size_t>(index)];
    row.Text = q.Text;
    row.Damaged = false;
    row.Error = 0;
  }
  // The saved question becomes the template for the next new one.
  options_.DefQuestType = q.QuestType;
  options_.DefQuestPriority = q.Priority;
  options_.DefQuestTime = q.TimeLimit;
  // The answer count is capped at 254 to fit the option's byte.
  options_.DefAnswersCount =
      static_cast<std::uint8_t>(std::min<std::size_t>(q.Answers.size(), 254));
  // The edited question's extracted attachments are cleared once it is stored.
  test_.ClearTemp();
  return {};
}

TEditOutcome TQuestionEditor::Delete(int index) {
  test_.DeleteQuestion(index);
  if (TEditOutcome failed = Check(qt::kCannotDelete); !failed.Ok()) return failed;
  changed_ = true;
  std::vector<std::string> expected = names_;
  // The expected list is the old names without that entry.
  expected.erase(expected.begin() + index);
  if (InStep(expected)) rows_.erase(rows_.begin() + index);
  return {};
}

TEditOutcome TQuestionEditor::Move(int from, int to) {
  // Moving to the same place touches nothing and leaves Apply as it was.
  if (from == to) return {};
  test_.MoveQuestion(from, to);
  if (TEditOutcome failed = Check(qt::kCannotMove); !failed.Ok()) return failed;
  changed_ = true;
  std::vector<std::string> expected = names_;
  // The expected order: {a, b, c} moved from 0 to 2 gives {b, c, a}, since `to` counts after the
  // removal.
  std::string name = expected[static_cast<std::size_t>(from)];
  expected.erase(expected.begin() + from);
  expected.insert(expected.begin() + to, std::move(name));
  if (!InStep(expected)) return {};
  TQuestionRow row = rows_[static_cast<std::size_t>(from)];
  rows_.erase(rows_.begin() + from);
  rows_.insert(rows_.begin() + to, std::move(row));
  return {};
}

TEditOutcome TQuestionEditor::SetEnabled(int index, bool enabled) {
  test_.SetQuestionEnabled(index, enabled);
  if (TEditOutcome failed = Check(qt::kCannotSwitch); !failed.Ok()) return failed;
  changed_ = true;
  // The archive has the last word: a question whose entry is missing keeps
  // its state.
  if (InStep(names_))
    rows_[static_cast<std::size_t>(index)].Enabled = test_.IsQuestionEnabled(index);
  return {};
}

void TQuestionEditor::QuestionsAppended() {
  // The archive gained questions outside this object, so the rows are rebuilt and the run counts
  // as changed.
  ReloadRows();
  changed_ = true;
}

std::vector<int> TQuestionEditor::Search(std::string_view text,
                                         const std::function<void(int percent)>& progress) const {
  std::vector<int> hits;
  // Both sides are compared in capitals, so the search ignores case.
  const std::string wanted = UpperCase(text);
  for (int i = 0; i < Count(); ++i) {
    const TQuestionRow& row = rows_[static_cast<std::size_t>(i)];
    // Damaged rows hold an error message, not question text, so they are never hits.
    if (!row.Damaged && UpperCase(row.Text).find(wanted) != std::string::npos) hits.push_back(i);
    // Progress after each row: the 3rd of 4 gives 75; with no rows the loop never runs, so there
    // is no division by zero.
    if (progress) progress((i + 1) * 100 / Count());
  }
  return hits;
}

std::string TQuestionEditor::WorkFolder() const {
  return test_.WorkFolder();
}

void TQuestionEditor::ClearTemp() {
  test_.ClearTemp();
}

TEditOutcome TQuestionEditor::Apply() {
  // A whole copy beside the test, flushed, renamed over it under the test's
  // lock: the test is either as it was or the working copy, never half.
  if (!CopyFileAtomic(workingCopy_, testFile_, true, true))
    return Failure(FormatMessage(qt::kCannotReplace, Shown(workingCopy_)));
  changed_ = false;
  return {};
}

TEditOutcome TQuestionEditor::Finish() {
  if (!running_) return {};
  // The extracted attachments go before the working copy replaces the test.
  test_.ClearTemp();
  TEditOutcome out;
  {
    // The exclusive lock on the test is held only around the rename.
    FileLock lock(testFile_, FileLock::Exclusive);
    // The rename replaces the test in one step; on failure the message names the working copy,
    // which stays.
    if (::rename(workingCopy_.c_str(), testFile_.c_str()) != 0) {
      out = Failure(FormatMessage(qt::kCannotReplace, Shown(workingCopy_)) +
                    FormatMessage(qt::kCopyKept, Shown(workingCopy_)));
    } else {
      SyncFolderOf(testFile_);
    }
  }
  // The run ends whether the rename succeeded or not.
  End();
  return out;
}

void TQuestionEditor::Cancel() {
  if (!running_) return;
  test_.ClearTemp();
  std::error_code ec;
  // Removal errors are ignored: the run ends all the same.
  fs::remove(workingCopy_, ec);
  End();
}

void TQuestionEditor::End() {
  running_ = false;
  rows_.clear();
  test_.ExtractAttaches = extractAttaches_;
  test_.ShowDisabled = showDisabled_;
  // Nobody else locks the working copy: its lock companion goes with it.
  std::error_code ec;
  fs::remove(FileLock::LockFileOf(workingCopy_), ec);
}

}  // namespace orv
