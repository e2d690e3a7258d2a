#pragma once
// TConverter: turns a test of the older kind (".tst") into a test archive of
// the current kind (".ts2").
//
// An older test is a ZIP archive with the standard PKWARE signatures whose
// entries are encrypted under one of two fixed passwords. Its comment holds
// the title, the byte 0xA4 and the test's comment; its entry "Main.ust" the
// questions, as lines of Windows-1251 text (texts stored with every byte
// minus 1); its other entries are the attached files.
//
// Every conversion extracts into a folder of its own, made afresh inside the
// work folder and removed when it ends, so that no file of an earlier
// conversion can end up in a later test. "Main.ust" is read whole before
// anything is written: a file that is damaged anywhere gives no test at all.
// The new test is built beside the target and renamed into place, so a
// failure leaves a test of the target's name as it was.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/TestTypes.h"

namespace orv {

// The fixed passwords of older test files: every entry is tried with the
// first, and an entry it refuses with the second. 16 and 14 characters.
inline constexpr std::string_view kOldTestPassword = "OrvLegacyTest016";
inline constexpr std::string_view kOldTestPassword2 = "OrvLegacy14pwd";

// The entry of an older test that holds its questions.
inline constexpr std::string_view kOldQuestionsEntry = "Main.ust";
// The byte between the title and the comment in an older test's comment.
inline constexpr char kOldCommentSeparator = '\xA4';
// The separator of typed-answer synonyms in older tests, and the current one.
inline constexpr char kOldSynonymSeparator = '\xA4';
inline constexpr char kSynonymSeparator = '\xA6';

// Bounds of what a conversion takes: as many questions as a test archive can
// list (its directory counts at most 65535 entries), as many answers and as
// long texts as a question file holds, and a "Main.ust" no larger than such
// a test could reasonably need. Whatever is beyond fails the conversion.
inline constexpr std::size_t kMaxOldQuestions = 65000;
inline constexpr std::uint64_t kMaxOldQuestionsFile = 64u << 20;
// The sum of the sizes the older archive declares for its entries.
inline constexpr std::uint64_t kMaxOldArchiveContent = 1u << 30;

// Decodes a text of "Main.ust": every byte plus 1 (0xFF becomes 0x00).
std::string DecodeOldText(std::string_view stored);
// The inverse, for writing older files (tests).
std::string EncodeOldText(std::string_view text);

// The questions of a "Main.ust" text. Attachment names are taken as they are
// written (bare names only); the caller makes them paths. False, with the
// reason (Windows-1251) in `error`, when the text ends early, holds a
// non-number where a number belongs, a number outside its field, more than
// 255 answers, a text longer than 65535 bytes, or an attachment name with a
// folder in it. `progress`, when given, gets (k + 1) * 100 / n after the
// question k of n.
bool ParseOldQuestions(std::string_view text, std::vector<TTestQuestion>& questions,
                       std::string& error, const std::function<void(int)>& progress = {});

class TConverter {
 public:
  // Where conversions make their folders (created with its parents when
  // missing). Empty: the system's temporary folder.
  void SetWorkFolder(std::string_view folder);
  const std::string& WorkFolder() const { return workFolder_; }

  // Called once per question with (k + 1) * 100 / n.
  std::function<void(int percent)> OnProgress;

  // Converts `source` into `target` (replaced when it exists). False, with
  // the reason in ErrorText(), leaves the target as it was.
  bool Convert(const std::string& source, const std::string& target);

  // Why the last conversion failed (Windows-1251), empty after a success.
  const std::string& ErrorText() const { return error_; }
  // What the last successful conversion left out (attachments that the
  // older archive does not hold), empty when nothing.
  const std::string& WarningText() const { return warning_; }
  // The folder the last conversion used (removed when it ended).
  const std::string& LastRunFolder() const { return runFolder_; }

 private:
  bool Fail(std::string text);

  std::string workFolder_;
  std::string error_;
  std::string warning_;
  std::string runFolder_;
};

}  // namespace orv
