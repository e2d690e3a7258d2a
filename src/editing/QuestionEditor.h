#pragma once
// One editing run of the question editor over a test file: the working copy
// the changes go into, the question rows the list shows, adding, deleting,
// moving, switching, searching, checking and saving questions, and OK, Apply
// and Cancel, which decide what reaches the test file. The window shows the
// rows and hands the question it built from its fields to Save.
//
// Texts are Windows-1251, file names the system's paths.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Cp1251.h"
#include "model/TestTypes.h"

namespace orv {

struct TGlobalOptions;
class TZipTest;

namespace qedit_texts {
using namespace orv::literals;
inline constexpr std::string_view kCaptionError = "Произошла ошибка"_w;
inline constexpr std::string_view kCaptionAttention = "Внимание!"_w;
inline constexpr std::string_view kNoBackup =
    "Не удается создать резервную копию файла теста на случай отмены правки. Возможно, нет "
    "места на диске. Правка отменена."_w;
inline constexpr std::string_view kCannotOpen =
    "Не удается прочитать содержимое теста. Произошла ошибка \"%s\""_w;
inline constexpr std::string_view kCannotReplace =
    "Не получается переписать файл \"%s\". Изменения не сохранены."_w;
// Added to kCannotReplace when the working copy is kept after the run.
inline constexpr std::string_view kCopyKept =
    " Все изменения остались в рабочей копии теста \"%s\"."_w;
inline constexpr std::string_view kWindowCaption = "Редактирование теста \"%s\" из файла \"%s\""_w;
inline constexpr std::string_view kNotSaved =
    "Редактируемый вопрос не был сохранен. Произошла ошибка \"%s\""_w;
inline constexpr std::string_view kCannotDelete =
    "Не удается удалить вопрос. Произошла ошибка \"%s\""_w;
inline constexpr std::string_view kCannotAdd =
    "Не удается добавить вопрос. Произошла ошибка \"%s\""_w;
inline constexpr std::string_view kCannotMove =
    "Не удается переместить вопрос. Произошла ошибка \"%s\""_w;
inline constexpr std::string_view kCannotSwitch =
    "Не удается включить или выключить вопрос. Произошла ошибка \"%s\""_w;
inline constexpr std::string_view kCannotRead =
    "Не удается прочитать вопрос. Произошла ошибка \"%s\""_w;
inline constexpr std::string_view kDamagedRow = "- вопрос не читается: %s -"_w;
inline constexpr std::string_view kAskDelete = "Вы действительно хотите удалить вопрос \"%s\"?"_w;
inline constexpr std::string_view kAskSave = "В вопросе были произведены изменения. Сохранить?"_w;
inline constexpr std::string_view kNoText = "Заполнение некорректно. Не введен текст вопроса."_w;
inline constexpr std::string_view kNoAnswers =
    "Заполнение некорректно. Нет ни одного варианта ответа."_w;
inline constexpr std::string_view kNoPositive =
    "Заполнение некорректно. Нет ни одного положительного приоритета"_w;
inline constexpr std::string_view kOneAnswer =
    "Заполнение некорректно. Для указанного типа вопроса одного варианта ответа не достаточно"_w;
inline constexpr std::string_view kSameOrder =
    "Заполнение некорректно. Все порядковые номера одинаковы! Получается, что порядок "
    "следования значения не имеет! Исправьте эту ошибку."_w;
inline constexpr std::string_view kSamePriority =
    "Заполнение некорректно. Все приоритеты одинаковы. Это недопустимо для указанного типа "
    "вопроса"_w;
inline constexpr std::string_view kHeadingPriority = "Приоритет ответа"_w;
inline constexpr std::string_view kHeadingOrder = "Порядковый номер"_w;
}  // namespace qedit_texts

// The working copy of a test file: its name + ".BUZY", beside it.
inline constexpr std::string_view kWorkingCopySuffix = ".BUZY";

// One row of the question list.
struct TQuestionRow {
  bool Enabled = true;
  bool Damaged = false;    // the question could not be read: Text says why
  std::uint8_t Error = 0;  // its TZipErrorCode then
  std::string Text;
};

// What an operation tells the user: nothing when it went well.
struct TEditOutcome {
  std::string Message;
  std::string Caption;
  bool Ok() const { return Message.empty(); }
};

// How the answer rows follow the question's kind.
struct TKindRule {
  int Min = 0;
  int Max = 10;
  std::string_view Heading;
  bool Synonyms = false;       // the "..." buttons are shown
  bool AnswerAttaches = true;  // answers may carry attachments
};
TKindRule KindRule(int kind, int answerCount);

// The first failed check of a question (only with the option CheckErrors);
// empty when it may be saved.
std::string CheckQuestion(const TTestQuestion& q);

// A new question as "Добавить" makes it: the text, kind, priority and time
// from the options, the answers (the option DefAnswersCount, at least 1, for a
// typed answer, else 2: the option takes that value too), the first valued 1.
TTestQuestion NewQuestion(std::string_view text, TGlobalOptions& options);

// Synonyms of a typed answer: split at and joined with the byte 0xA6 (empty
// rows left out when joining).
std::vector<std::string> SplitSynonyms(std::string_view text);
std::string JoinSynonyms(const std::vector<std::string>& rows);

class TQuestionEditor {
 public:
  // `test` is the Editor's shared test object, `options` its options (the
  // new-question defaults are read from them and stored after each save).
  TQuestionEditor(TZipTest& test, TGlobalOptions& options);
  // An unfinished run ends as Cancel.
  ~TQuestionEditor();
  TQuestionEditor(const TQuestionEditor&) = delete;
  TQuestionEditor& operator=(const TQuestionEditor&) = delete;

  // Makes the working copy and opens it with the password. A failure
  // refuses the run (nothing is left behind).
  TEditOutcome Begin(const std::string& testFile, const std::string& password);
  bool Running() const { return running_; }
  const std::string& TestFile() const { return testFile_; }
  const std::string& WorkingCopy() const { return workingCopy_; }
  // "Редактирование теста ..." with the title and the bare file name.
  std::string WindowCaption();

  const std::vector<TQuestionRow>& Rows() const { return rows_; }
  int Count() const { return static_cast<int>(rows_.size()); }
  // The rows read again from the working copy (its list too).
  void ReloadRows();

  // Inserts `q` at `position` (0-based). On failure the rows are read again.
  TEditOutcome Add(const TTestQuestion& q, int position);
  // Reads question `index` for editing, its attachments extracted. A damaged
  // question is refused with the archive's error text.
  TEditOutcome Load(int index, TTestQuestion& q);
  // Checks (with CheckErrors) and stores `q` as question `index`; all or
  // nothing. The new-question defaults follow it.
  TEditOutcome Save(int index, const TTestQuestion& q);
  TEditOutcome Delete(int index);
  TEditOutcome Move(int from, int to);
  TEditOutcome SetEnabled(int index, bool enabled);
  // After questions were appended by another part (copy from a test): the
  // rows read again, Apply enabled.
  void QuestionsAppended();
  // The indexes of the questions whose text holds `text`, compared in
  // capitals; `progress` gets the per cent done.
  std::vector<int> Search(std::string_view text,
                          const std::function<void(int percent)>& progress = {}) const;

  // The test object's working folder, where a question's attachments are
  // extracted while it is edited; emptied when the question is left.
  std::string WorkFolder() const;
  void ClearTemp();

  // The test file replaced by a copy of the working copy (renamed over it).
  TEditOutcome Apply();
  bool ApplyEnabled() const { return changed_; }
  // The working copy renamed over the test file. On failure the working copy
  // stays where the message says, and the run is over all the same.
  TEditOutcome Finish();
  // The working copy deleted; the test stays as the last Apply left it.
  void Cancel();

 private:
  // Tells the failure of the last archive operation with `format` and reads
  // the rows again; nothing when the operation succeeded.
  TEditOutcome Check(std::string_view format);
  // True when the test's list is `expected` (entry names without their
  // extensions); else the rows are read again.
  bool InStep(const std::vector<std::string>& expected);
  void End();

  TZipTest& test_;
  TGlobalOptions& options_;
  std::string testFile_;
  std::string workingCopy_;
  std::string password_;
  std::vector<TQuestionRow> rows_;
  std::vector<std::string> names_;  // the rows' entry names, without extensions
  bool running_ = false;
  bool changed_ = false;
  // The test object's flags before the run, given back at its end.
  bool showDisabled_ = false;
  bool extractAttaches_ = false;
};

}  // namespace orv
