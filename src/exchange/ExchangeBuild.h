#pragma once
// Between the exchange forms and test archives: checking what a reader took
// from a file and writing it as a new test (all or nothing), and loading a
// test for a writer with its attachments extracted beside the target.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "exchange/ExchangeTypes.h"
#include "model/TestTypes.h"

namespace orv::exchange {

struct TImportOptions {
  std::string Password;              // of the new test (Windows-1251)
  std::optional<std::string> Title;  // overrides the file's title
  // Attachments may be taken from outside the source file's folder. Off by
  // default: a file from elsewhere must not pull private files into a test.
  bool AllowOutside = false;
  std::function<void(int percent)> OnProgress;  // while the test is written
};

// Checks every value of `source` against the ranges of the test model, looks
// up its attachments and writes it as the test `target`: built beside it and
// renamed into place only when every question was written, replacing a test
// that is there. False (with the reasons in `report`) leaves `target` as it
// was and no other file behind. Warnings (missing attachments, questions that
// cannot give a mark) do not stop it.
//
// An attachment path is looked up as written (relative to the source's
// folder), then by its bare name in the folder "<source>.files" and in the
// source's folder. Only files of the attachment kinds are taken, and only
// inside the source's folder unless AllowOutside.
bool WriteImportedTest(const TExchangeTest& source, const std::filesystem::path& sourceFile,
                       const std::filesystem::path& target, const TImportOptions& options,
                       TExchangeReport& report);

// The checks alone: errors for values out of range, too many answers, texts
// too long; warnings for questions that cannot give a mark.
void CheckExchangeTest(const TExchangeTest& source, TExchangeReport& report);

// A test as the writers read it: the questions in order, each attachment the
// full path of its file in the attachments folder (or "NONONONO.NON").
struct TExportSource {
  std::string Title;
  std::string Comment;  // as stored, line breaks as "/n"
  std::vector<TTestQuestion> Questions;
};

// The folder an export into `target` puts the attachments into:
// "<target>.files".
std::filesystem::path AttachmentsFolderOf(const std::filesystem::path& target);

// Opens the test with `password`, extracts its attachments into
// AttachmentsFolderOf(target) (created when missing; not when
// `extractAttachments` is false, for forms that carry none) and reads every
// question. False with the reason in `report` when the test cannot be opened
// or read or the folder cannot be made. A question that cannot be read is an
// error too: an export never leaves a question out silently.
bool LoadForExport(const std::filesystem::path& testFile, const std::string& password,
                   const std::filesystem::path& target, TExportSource& out, TExchangeReport& report,
                   const std::function<void(int)>& onProgress = {}, bool extractAttachments = true);

// The entry name part of a full attachment path ("NONONONO.NON" when none).
bool HasAttachment(const std::string& attachFile);

}  // namespace orv::exchange
