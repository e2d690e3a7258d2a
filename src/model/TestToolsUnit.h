#pragma once
// Helpers for tests and questions: entry names, the typed-answer check and
// archive error texts.

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// "Q", 7 random characters of kEntryAlphabet, ".QST".
std::string NewQuestionEntryName();
// The file name's extension (own case, dot included) with random characters
// of kEntryAlphabet put in front until the name is 12 characters long.
// An extension longer than 8 characters, or one holding a path character, is
// first shortened by AttachEntryExtension.
std::string NewAttachEntryName(std::string_view fileName);
// The extension an attachment entry takes: the file's own when it leaves at
// least 4 random characters; else its first 8 characters when they give the
// same kind of attachment, else a short extension of that kind.
std::string AttachEntryExtension(std::string_view fileName);

// Whether a typed answer matches the key of a qtInput answer: synonyms split at
// the byte 0xA6; a synonym must start at a word boundary of the typed answer;
// letter case and extra spaces do not matter.
bool MatchesSynonyms(std::string_view typed, std::string_view key);

// The Windows-1251 text of an archive error code; empty for 0 and unknown codes.
std::string_view ZipErrorText(std::uint8_t code);

}  // namespace orv
