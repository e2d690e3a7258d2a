#pragma once
// Questions copied from another test to the end of the one being edited, with
// their attachments, switched on. The copy is all or nothing: every chosen
// question is read first, and only when all of them came out whole are they
// appended, in one change of the target. A question that cannot be read stops
// the copy and is named, with the archive's reason.

#include <cstdint>
#include <functional>
#include <string>

namespace orv {

class TZipTest;

struct TCopyResult {
  int Appended = 0;  // questions now at the end of the target
  // The source question (0-based) that could not be read; -1 when the
  // failure, if any, is not a reading one.
  int FailedQuestion = -1;
  std::uint8_t Code = 0;  // TZipErrorCode of the failure; zeNone when all went well
  std::string Detail;     // what exactly failed, for a developer

  bool Ok() const { return Code == 0; }
};

// Copies the questions `first` to `last` (0-based, inclusive) of the opened
// `source` to the end of the opened `target`. `progress` (may be empty) gets
// k * 100 / n before the k-th of the n questions is read.
//
// The source's attachments are extracted into its working folder (its
// ExtractAttaches is on and CleanTempOnRead off for the copy, then both as
// they were) and emptied from it afterwards, unless the target shares that
// folder. The target's progress reports are off during the copy.
//
// A range the source does not hold is refused (code 4) and nothing is read.
// A question that cannot be read stops the copy: nothing is appended, and
// FailedQuestion and Code say which and why. A target that cannot take the
// questions stays as it was (its code). A question whose attachment could not
// be stored is appended without it (code 1, Appended counts it).
TCopyResult CopyQuestions(TZipTest& source, int first, int last, TZipTest& target,
                          const std::function<void(int percent)>& progress = {});

// The message for the user about a copy that did not go well (Windows-1251),
// with the archive's error text; empty when it went well.
std::string CopyResultText(const TCopyResult& result);

}  // namespace orv
