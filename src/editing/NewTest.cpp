/*
 * Turns the new-test dialog's fields into checks and into what the test list's NewTest takes. A
 * name typed in Windows-1251 becomes UTF-8 only when it is made into a path. CheckNewTest stops at
 * the first failing check and leaves its text in message. NewTestResultOf is meant for fields that
 * have passed.
 */
#include "editing/NewTest.h"

#include <filesystem>

#include "editing/TestListTexts.h"
#include "model/Cp1251.h"
#include "model/UtilsUnit.h"

namespace orv {

namespace et = editor_texts;

TNewTestFields InitialNewTestFields(bool importMode) {
  TNewTestFields fields;
  fields.FileName = DefaultTestName();
  fields.Title = std::string(importMode ? et::kTitleFromFile : et::kNewTestTitle);
  return fields;
}

std::string NewTestFileName(std::string_view testFolder, std::string_view fileName) {
  // The name is typed in the code page; the system names files in UTF-8.
  return IncludeBackslash(testFolder) + Cp1251ToUtf8(fileName) + ".ts2";
}

TNewTestCheck CheckNewTest(const TNewTestFields& fields, std::string_view testFolder,
                           bool importMode, std::string& message) {
  message.clear();
  if (HasInvalidFileNameChars(fields.FileName)) {
    message = FillText(et::kBadFileName, {fields.FileName});
    return TNewTestCheck::BadFileName;
  }
  std::error_code ec;
  const std::string file = NewTestFileName(testFolder, fields.FileName);
  // The existence test is asked before the empty-name check but is guarded by it, so an empty name
  // never probes the path made of the folder and the bare extension; it reaches EmptyFileName
  // instead.
  if (!fields.FileName.empty() &&
      std::filesystem::exists(std::filesystem::symlink_status(file, ec))) {
    message = FillText(et::kTestExists, {fields.FileName});
    return TNewTestCheck::Exists;
  }
  if (fields.FileName.empty()) {
    message = std::string(et::kEmptyFileName);
    return TNewTestCheck::EmptyFileName;
  }
  // In import mode an empty title passes.
  if (!importMode && fields.Title.empty()) {
    message = std::string(et::kEmptyTitle);
    return TNewTestCheck::EmptyTitle;
  }
  // The confirmation is compared only when protection is on, so mismatched fields on an
  // unprotected test pass.
  if (fields.Protect && fields.Password != fields.Confirmation) {
    message = std::string(et::kPasswordMismatch);
    return TNewTestCheck::PasswordMismatch;
  }
  return TNewTestCheck::Ok;
}

TNewTestResult NewTestResultOf(const TNewTestFields& fields, std::string_view testFolder) {
  TNewTestResult r;
  r.FileName = NewTestFileName(testFolder, fields.FileName);
  r.Title = fields.Title;
  r.Comment = EncodeLineBreaks(fields.Comment);
  // Without protection, Password and SavePassword keep their defaults even if the fields hold
  // text.
  if (fields.Protect) {
    r.Password = fields.Password;
    r.SavePassword = fields.SavePassword;
  }
  return r;
}

}  // namespace orv
