#pragma once
// The properties of one test as the Editor's properties dialog shows and
// changes them: file name, title, comment, password and the test's own
// settings. The dialog (and "orvnet test props") shows what Load gives and
// hands its fields to Apply; everything that touches the archive, the file
// and the password keeper happens here.
//
// Texts are Windows-1251, except file names, which are the system's paths.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/Cp1251.h"
#include "model/TestTypes.h"

namespace orv {

class TPassesKeeper;
class TZipTest;

namespace texts {
using namespace orv::literals;
inline constexpr std::string_view kFillErrorCaption = "Ошибка при заполнении"_w;
inline constexpr std::string_view kErrorCaption = "Ошибка!"_w;
inline constexpr std::string_view kCannotCreateFile =
    "Файл с именем \"%s\" невозможно создать! Введите другое имя файла."_w;
inline constexpr std::string_view kFileExists =
    "Файл с именем \"%s\" уже существует! Введите другое имя файла."_w;
inline constexpr std::string_view kNoFileName =
    "Поле ввода имени файла не заполнено! Введите имя файла."_w;
inline constexpr std::string_view kSettingsNotWritten =
    "Не удалось сохранить настройки теста. Произошла ошибка \"%s\""_w;
inline constexpr std::string_view kTitleNotWritten =
    "Не удалось сохранить название теста. Произошла ошибка \"%s\""_w;
inline constexpr std::string_view kCommentNotWritten =
    "Не удалось сохранить комментарий теста. Произошла ошибка \"%s\""_w;
inline constexpr std::string_view kPasswordNotChanged =
    "Не удалось изменить пароль теста. Произошла ошибка \"%s\". Тест и его прежний пароль "
    "остались без изменений."_w;
inline constexpr std::string_view kNotRenamed =
    "Не удалось переименовать файл теста в \"%s\". Тест остался под прежним именем."_w;
inline constexpr std::string_view kUnavailable = " - недоступно - "_w;
inline constexpr std::string_view kPasswordPresent = "присутствует"_w;
inline constexpr std::string_view kPasswordAbsent = "отсутствует"_w;
inline constexpr std::string_view kBytes = " байт"_w;
inline constexpr std::string_view kNewPasswordNotConfirmed =
    "Подтверждение пароля неверно! Попробуйте еще раз"_w;
}  // namespace texts

inline constexpr std::string_view kTestExtension = ".ts2";

// The refusal of a typed test file name (Windows-1251 message), empty when
// it is acceptable: no forbidden character, not empty.
std::string CheckTestFileName(std::string_view typed);
// The typed name with ".ts2" appended unless it ends exactly so.
std::string WithTestExtension(std::string_view typed);

// Renames a file without ever replacing another: the rename itself refuses an
// existing target (no window between a check and the rename). A target that
// is the same file under another letter case (a file system that ignores
// case) is renamed onto. `detail` says what failed.
enum class RenameResult : std::uint8_t { Ok, TargetExists, Failed };
RenameResult RenameNoReplace(const std::string& from, const std::string& to, std::string& detail);

// What the dialog shows after loading.
struct TPropertiesView {
  std::string FileName;  // without folder
  std::string Title;
  bool Locked = false;         // the test did not open: no comment, count, settings
  std::uint8_t OpenError = 0;  // why (zeNoPassword: no or a wrong password)
  std::string OpenErrorDetail;
  std::string Comment;  // line breaks decoded
  int QuestCount = 0;
  std::uint64_t Size = 0;
  int Compression = 0;  // per cent
  TTestSettings Settings;
};

// What the dialog's fields hold when it applies.
struct TPropertiesEdits {
  std::string FileName;  // as typed, without folder
  std::string Title;
  std::string Comment;  // with real line breaks
  bool SavePassword = true;
  // The settings page's values; nothing when it does not exist.
  std::optional<TTestSettings> Settings;
};

// Which part of Apply failed.
enum class ApplyStep : std::uint8_t { None, FileName, Settings, Title, Comment, Password, Rename };

struct TApplyResult {
  ApplyStep Failed = ApplyStep::None;
  std::string Message;  // for the user (Windows-1251), with its caption
  std::string Caption;
  std::string Detail;  // what exactly failed, for a developer
  bool Ok() const { return Failed == ApplyStep::None; }
};

class TTestProperties {
 public:
  // `test` is the caller's test object (the Editor's shared one); `keeper`
  // its password keeper, which Apply tells of passwords but does not save.
  TTestProperties(TZipTest& test, TPassesKeeper& keeper);

  // Opens the test with the password the keeper remembers for it.
  const TPropertiesView& Load(const std::string& testFile);
  const TPropertiesView& View() const { return view_; }

  // The test's full file name and title now (after a rename, a new title).
  const std::string& FullFileName() const { return file_; }
  const std::string& Title() const { return view_.Title; }
  bool Applied() const { return applied_; }

  // The password the keeper remembers for the test (empty when none).
  std::string RememberedPassword() const;
  // Whether "Сохранить пароль " is ticked when loaded: the keeper keeps the
  // password across runs.
  bool PasswordKept() const;

  // A new password chosen in the new-password dialog, applied by Apply.
  void SetPendingPassword(std::string password) { pending_ = std::move(password); }
  const std::optional<std::string>& PendingPassword() const { return pending_; }

  // The state the dialog shows: "присутствует" (the test has a password,
  // pending or remembered, or is locked), and whether "Сохранить пароль " is
  // enabled (there is a password to keep).
  bool PasswordPresent() const;
  bool SavePasswordEnabled() const;

  // Applies the fields, in this order: the file name check (and, when it is
  // to change, that no file of the new name exists), the settings, the title,
  // the comment, the remembered password, the new password, the rename. Stops
  // at the first failure and says which; what was applied before it stays.
  // A locked test changes only its title and file name. The new password
  // reaches the keeper only once the archive was repacked with it.
  TApplyResult Apply(const TPropertiesEdits& edits);

 private:
  TApplyResult Fail(ApplyStep step, std::string_view format, std::string_view what,
                    std::string_view caption);

  TZipTest& test_;
  TPassesKeeper& keeper_;
  std::string file_;
  TPropertiesView view_;
  std::optional<std::string> pending_;
  bool applied_ = false;
};

// The new-password dialog: with a current password, the new-password fields
// open only once the old one was typed exactly; without one, at once.
bool NewPasswordFieldsOpen(std::string_view current, std::string_view typedOld);
// Empty when the confirmation equals the new password, else the message
// (caption texts::kFillErrorCaption).
std::string CheckNewPasswordConfirmation(std::string_view password, std::string_view confirmation);

// "%s" of a message format replaced with the text.
std::string FormatMessage(std::string_view format, std::string_view text);

}  // namespace orv
