#include "editing/CopyQuestions.h"

#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "editing/TestList.h"
#include "model/Cp1251.h"
#include "model/TestToolsUnit.h"
#include "model/TestUnit.h"

namespace orv {

namespace {

using namespace orv::literals;

constexpr std::string_view kReadFailed =
    "Не удается прочитать вопрос № %s. Произошла ошибка \"%s\". Вопросы не добавлены."_w;
constexpr std::string_view kWriteFailed = "Не удается добавить вопросы. Произошла ошибка \"%s\""_w;
constexpr std::string_view kAttachFailed =
    "Вопросы добавлены, но не все их вложения удалось сохранить. Произошла ошибка \"%s\""_w;

// Sets the flags of a test for the copy and puts them back when it ends,
// however it ends.
class FlagsScope {
 public:
  FlagsScope(TZipTest& source, TZipTest& target)
      : source_(source),
        target_(target),
        extract_(source.ExtractAttaches),
        clean_(source.CleanTempOnRead),
        sourceProgress_(source.ProgressEnabled),
        targetProgress_(target.ProgressEnabled) {
    source.ExtractAttaches = true;
    // Every chosen question's attachments must stay on disk until all of
    // them are appended.
    source.CleanTempOnRead = false;
    source.ProgressEnabled = false;
    target.ProgressEnabled = false;
  }
  ~FlagsScope() {
    source_.ExtractAttaches = extract_;
    source_.CleanTempOnRead = clean_;
    source_.ProgressEnabled = sourceProgress_;
    target_.ProgressEnabled = targetProgress_;
  }
  FlagsScope(const FlagsScope&) = delete;
  FlagsScope& operator=(const FlagsScope&) = delete;

 private:
  TZipTest& source_;
  TZipTest& target_;
  bool extract_, clean_, sourceProgress_, targetProgress_;
};

// The attachment a question read with its attachments names but did not get
// (an entry missing from the source or damaged there); empty when it got all.
std::string MissingAttachment(const TTestQuestion& q) {
  const auto missing = [](const std::string& file) {
    std::error_code ec;
    return file != kNoAttachFile && !std::filesystem::is_regular_file(file, ec);
  };
  if (missing(q.AttachFile)) return q.AttachFile;
  for (const TTestAnswer& a : q.Answers)
    if (missing(a.AttachFile)) return a.AttachFile;
  return {};
}

}  // namespace

TCopyResult CopyQuestions(TZipTest& source, int first, int last, TZipTest& target,
                          const std::function<void(int percent)>& progress) {
  TCopyResult result;
  if (first < 0 || last < first || last >= source.QuestCount()) {
    result.Code = zeIndexRange;
    result.Detail = "questions " + std::to_string(first + 1) + " to " + std::to_string(last + 1) +
                    " of " + std::to_string(source.QuestCount());
    return result;
  }
  // Two objects on one base share their working folder: emptying the
  // source's would take the target's extracted files with it.
  const bool ownFolder = source.WorkFolder() != target.WorkFolder();
  std::vector<TTestQuestion> questions;
  {
    FlagsScope flags(source, target);
    const int n = last - first + 1;
    for (int k = 1; k <= n; ++k) {
      if (progress) progress(k * 100 / n);
      const int index = first + k - 1;
      TTestQuestion q;
      source.ReadQuestion(index, q);
      if (source.LastError() != zeNone) {
        result.FailedQuestion = index;
        result.Code = source.LastError();
        result.Detail = source.LastErrorDetail();
        break;
      }
      // The archive does not check the attachments it extracts; a copy
      // without one would lose it silently.
      if (const std::string file = MissingAttachment(q); !file.empty()) {
        result.FailedQuestion = index;
        result.Code = zeAttachFailed;
        result.Detail = "attachment " + std::filesystem::path(file).filename().string() +
                        " cannot be extracted";
        break;
      }
      questions.push_back(std::move(q));
    }
    if (result.Ok()) {
      const int before = target.QuestCount();
      target.AddQuestions(std::move(questions));
      result.Code = target.LastError();
      result.Detail = target.LastErrorDetail();
      result.Appended = target.QuestCount() - before;
    }
  }
  if (ownFolder) source.ClearTemp();
  return result;
}

std::string CopyResultText(const TCopyResult& result) {
  if (result.Ok()) return {};
  const std::string reason(ZipErrorText(result.Code));
  if (result.FailedQuestion >= 0)
    return FillText(kReadFailed, {std::to_string(result.FailedQuestion + 1), reason});
  if (result.Code == zeAttachFailed && result.Appended > 0)
    return FillText(kAttachFailed, {reason});
  return FillText(kWriteFailed, {reason});
}

}  // namespace orv
