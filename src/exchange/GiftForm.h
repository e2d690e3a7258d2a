#pragma once
// GIFT and Aiken: the plain-text forms in which teachers share question banks.
// Both are UTF-8 (a leading BOM is skipped); the readers convert every text to
// Windows-1251 and keep the line it came from. A question the test model has
// no kind for (matching, numerical, essay, a description) is a warning of its
// line and is left out: never dropped silently, never turned into another
// kind. Malformed input (an unclosed block, an answer without text, NUL
// bytes) is an error, and an import with errors writes nothing.
//
// How GIFT's weights become priorities, so that a test-taker gets the mark
// GIFT gives:
//   one "=" among "~"          one choice; "=" 10, "~" 0, "~%w%" round(w/10)
//   "~%w%" with several right  several choices; round(w/10), negatives kept
//   only "=" (short answer)    typed answer; the answers of one weight are
//                              one answer with synonyms, priority 10 or
//                              round(w/10) for "=%w%"
//   T, TRUE, F, FALSE          one choice of "Верно" and "Неверно"
// A weight that does not fall on a multiple of 10% is rounded with a note; a
// priority outside its kind's range is clamped with a note.
//
// The writer goes the other way: priority p is "~%p×10%"; a choice of one
// writes its best answer as "=" and measures the others from it (its mark is
// its priority over the best one), so a best priority below 10 still gives
// the marks it gave.

#include <filesystem>
#include <string_view>

#include "exchange/ExchangeBuild.h"
#include "exchange/ExchangeTypes.h"

namespace orv::exchange {

// Content sniffing (orvnet picks the reader by content and extension): true
// when the text reads as that form.
bool LooksLikeGift(std::string_view utf8);
bool LooksLikeAiken(std::string_view utf8);

// The questions of a GIFT / Aiken file (UTF-8) into `out`, each value with its
// line. False when the report has errors.
bool ReadGiftTest(std::string_view utf8, TExchangeTest& out, TExchangeReport& report);
bool ReadAikenTest(std::string_view utf8, TExchangeTest& out, TExchangeReport& report);

// The test as GIFT (UTF-8, LF), written beside the target and renamed into
// place. What GIFT cannot hold is listed in the report: questions that put
// variants in order are left out (a warning each), attachments, question
// priorities and time limits are left out (a note each).
bool WriteGiftTest(const std::filesystem::path& target, const TExportSource& test,
                   TExchangeReport& report);

// The GIFT text WriteGiftTest writes, without the file.
std::string GiftText(const TExportSource& test, TExchangeReport& report);

}  // namespace orv::exchange
