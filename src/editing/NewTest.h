#pragma once
// The new-test dialog's fields and their checks, without the dialog: the
// checks run in a fixed order and the first that fails is told (Windows-1251).

#include <string>
#include <string_view>

#include "editing/TestList.h"

namespace orv {

struct TNewTestFields {
  std::string FileName;  // without folder and extension
  std::string Title;
  std::string Comment;  // with real line breaks
  bool Protect = false;
  std::string Password;
  std::string Confirmation;
  bool SavePassword = false;
};

enum class TNewTestCheck {
  Ok,
  BadFileName,  // a forbidden character
  Exists,       // the test folder holds a file of that name
  EmptyFileName,
  EmptyTitle,        // not in import mode, where the title comes from the file
  PasswordMismatch,  // the dialog empties both password fields
};

// The fields as the dialog starts: the date-and-time name, the title
// "Новый тест" (import mode: "<имя читается из файла>").
TNewTestFields InitialNewTestFields(bool importMode);

// The test file the fields name: the folder + the name (Windows-1251, as
// typed; in the file system's UTF-8) + ".ts2".
std::string NewTestFileName(std::string_view testFolder, std::string_view fileName);

// Runs the checks in their order; `message` gets the text of the first that
// failed (caption "Ошибка при заполнении").
TNewTestCheck CheckNewTest(const TNewTestFields& fields, std::string_view testFolder,
                           bool importMode, std::string& message);

// What the list's NewTest takes: full name, title, comment with line breaks
// as "/n", the password only when protection is on.
TNewTestResult NewTestResultOf(const TNewTestFields& fields, std::string_view testFolder);

}  // namespace orv
