#include "editing/TestProperties.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "model/FileLock.h"
#include "model/TestToolsUnit.h"
#include "model/TestUnit.h"
#include "model/UtilsUnit.h"
#include "settings/PassKeeperUnit.h"

namespace orv {

namespace fs = std::filesystem;

std::string FormatMessage(std::string_view format, std::string_view text) {
  std::string out(format);
  const auto pos = out.find("%s");
  if (pos != std::string::npos) out.replace(pos, 2, text);
  return out;
}

std::string CheckTestFileName(std::string_view typed) {
  if (HasInvalidFileNameChars(typed))
    return FormatMessage(texts::kCannotCreateFile, Utf8ToCp1251(typed));
  if (typed.empty()) return std::string(texts::kNoFileName);
  return {};
}

bool NewPasswordFieldsOpen(std::string_view current, std::string_view typedOld) {
  return current.empty() || typedOld == current;
}

std::string CheckNewPasswordConfirmation(std::string_view password, std::string_view confirmation) {
  return password == confirmation ? std::string() : std::string(texts::kNewPasswordNotConfirmed);
}

std::string WithTestExtension(std::string_view typed) {
  std::string name(typed);
  if (ExtractFileExt(name) != kTestExtension) name += kTestExtension;
  return name;
}

RenameResult RenameNoReplace(const std::string& from, const std::string& to, std::string& detail) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return RenameResult::Ok;
  int error = errno;
  if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
    // A file system without the no-replace rename: a hard link fails as well
    // on an existing target, and the old name goes only once the new exists.
    if (::link(from.c_str(), to.c_str()) == 0) {
      if (::unlink(from.c_str()) == 0) return RenameResult::Ok;
      error = errno;
      ::unlink(to.c_str());
      detail = "unlink " + from + ": " + std::strerror(error);
      return RenameResult::Failed;
    }
    error = errno;
  }
  if (error == EEXIST) {
    // The same file under another letter case, where the file system
    // ignores case: a plain rename only changes the letters.
    std::error_code ec;
    if (fs::equivalent(from, to, ec) && ::rename(from.c_str(), to.c_str()) == 0)
      return RenameResult::Ok;
    detail = to + ": exists";
    return RenameResult::TargetExists;
  }
  detail = "rename " + from + " -> " + to + ": " + std::strerror(error);
  return RenameResult::Failed;
}

TTestProperties::TTestProperties(TZipTest& test, TPassesKeeper& keeper)
    : test_(test), keeper_(keeper) {}

const TPropertiesView& TTestProperties::Load(const std::string& testFile) {
  file_ = testFile;
  view_ = {};
  pending_.reset();
  applied_ = false;
  view_.FileName = ExtractFileName(testFile);
  view_.Locked = !test_.Open(testFile, RememberedPassword());
  view_.OpenError = test_.LastError();
  view_.OpenErrorDetail = test_.LastErrorDetail();
  view_.Title = test_.GetCaption();
  if (!view_.Locked) {
    view_.Comment = DecodeLineBreaks(test_.GetTestInfo());
    view_.QuestCount = test_.QuestCount();
    test_.ReadSettings(view_.Settings);
  }
  view_.Size = test_.ArchiveSize();
  view_.Compression = test_.CompressionRatio();
  return view_;
}

std::string TTestProperties::RememberedPassword() const {
  return keeper_.GetPassword(file_);
}

bool TTestProperties::PasswordKept() const {
  return keeper_.IsKept(file_);
}

bool TTestProperties::PasswordPresent() const {
  if (view_.Locked) return true;
  if (pending_) return !pending_->empty();
  return !RememberedPassword().empty();
}

bool TTestProperties::SavePasswordEnabled() const {
  return !view_.Locked && PasswordPresent();
}

TApplyResult TTestProperties::Fail(ApplyStep step, std::string_view format, std::string_view what,
                                   std::string_view caption) {
  TApplyResult r;
  r.Failed = step;
  r.Message = FormatMessage(format, what);
  r.Caption = std::string(caption);
  return r;
}

TApplyResult TTestProperties::Apply(const TPropertiesEdits& edits) {
  // 1. The file name, and whether the rename at the end can be done: a name
  // taken by another file is refused before anything changes.
  if (std::string refusal = CheckTestFileName(edits.FileName); !refusal.empty()) {
    TApplyResult r;
    r.Failed = ApplyStep::FileName;
    r.Message = std::move(refusal);
    r.Caption = std::string(texts::kFillErrorCaption);
    return r;
  }
  const std::string newName = WithTestExtension(edits.FileName);
  const std::string newFile = (fs::path(file_).parent_path() / newName).string();
  const bool rename = newFile != file_;
  if (rename) {
    std::error_code ec;
    const bool taken =
        fs::exists(fs::symlink_status(newFile, ec)) && !fs::equivalent(file_, newFile, ec);
    if (taken)
      return Fail(ApplyStep::FileName, texts::kFileExists, Utf8ToCp1251(newName),
                  texts::kFillErrorCaption);
  }
  auto archiveError = [&] { return std::string(ZipErrorText(test_.LastError())); };

  // 2. to 4. What only an opened test can show: its settings, comment and
  // remembered password. A locked test keeps them as they are.
  if (!view_.Locked && edits.Settings && *edits.Settings != view_.Settings) {
    test_.WriteSettings(*edits.Settings);
    if (test_.LastError() != zeNone) {
      TApplyResult r = Fail(ApplyStep::Settings, texts::kSettingsNotWritten, archiveError(),
                            texts::kErrorCaption);
      r.Detail = test_.LastErrorDetail();
      return r;
    }
    view_.Settings = *edits.Settings;
    applied_ = true;
  }
  if (edits.Title != view_.Title) {
    if (!test_.SetCaption(edits.Title)) {
      TApplyResult r =
          Fail(ApplyStep::Title, texts::kTitleNotWritten, archiveError(), texts::kErrorCaption);
      r.Detail = test_.LastErrorDetail();
      return r;
    }
    view_.Title = edits.Title;
    applied_ = true;
  }
  if (!view_.Locked && edits.Comment != view_.Comment) {
    if (!test_.SetTestInfo(EncodeLineBreaks(edits.Comment))) {
      TApplyResult r =
          Fail(ApplyStep::Comment, texts::kCommentNotWritten, archiveError(), texts::kErrorCaption);
      r.Detail = test_.LastErrorDetail();
      return r;
    }
    view_.Comment = edits.Comment;
    applied_ = true;
  }
  const std::string remembered = RememberedPassword();
  if (!view_.Locked && !remembered.empty())
    keeper_.SetPassword(file_, remembered, edits.SavePassword);

  // 5. The new password: the keeper learns it only once the archive holds it.
  std::string password = remembered;
  if (!view_.Locked && pending_) {
    if (!test_.ChangePassword(*pending_)) {
      TApplyResult r = Fail(ApplyStep::Password, texts::kPasswordNotChanged, archiveError(),
                            texts::kErrorCaption);
      r.Detail = test_.LastErrorDetail();
      return r;
    }
    password = *pending_;
    // An empty password removes the protection: nothing to remember.
    keeper_.SetPassword(file_, password, !password.empty() && edits.SavePassword);
    pending_.reset();
    applied_ = true;
  }

  // 6. The rename, under the test's lock so that no change of another program
  // is in the middle of replacing the file.
  if (rename) {
    std::string detail;
    RenameResult renamed;
    {
      FileLock lock(file_, FileLock::Exclusive);
      renamed = RenameNoReplace(file_, newFile, detail);
    }
    if (renamed != RenameResult::Ok) {
      TApplyResult r = renamed == RenameResult::TargetExists
                           ? Fail(ApplyStep::Rename, texts::kFileExists, Utf8ToCp1251(newName),
                                  texts::kFillErrorCaption)
                           : Fail(ApplyStep::Rename, texts::kNotRenamed, Utf8ToCp1251(newName),
                                  texts::kErrorCaption);
      r.Detail = detail;
      return r;
    }
    if (!password.empty()) {
      const bool keep = keeper_.IsKept(file_);
      keeper_.SetPassword(newFile, password, keep);
      // The old name no longer names this test (the keeper's names not to
      // keep ignore letter case: a change of case alone keeps the old pair).
      if (!SameTextLatin(ExtractFileName(newFile), ExtractFileName(file_)))
        keeper_.SetPassword(file_, "", false);
    }
    file_ = newFile;
    view_.FileName = newName;
    test_.Open(file_, password);
    applied_ = true;
  }
  view_.Size = test_.ArchiveSize();
  view_.Compression = test_.CompressionRatio();
  return {};
}

}  // namespace orv
