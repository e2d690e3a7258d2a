/*
 * Draws random entry names for questions and attachments in a test archive, checks a typed answer
 * against its synonym key, and turns archive error codes into text. An attachment name starts from
 * AttachEntryExtension, which keeps the file's extension only when at least 4 random characters
 * still fit. Otherwise it falls back to a shorter extension of the same attachment kind. The
 * random characters come from kEntryAlphabet through Rng.
 */
#include "model/TestToolsUnit.h"

#include "model/ConstantsUnit.h"
#include "model/Cp1251.h"
#include "model/Random.h"
#include "model/TestTypes.h"
#include "model/UtilsUnit.h"

namespace orv {

namespace {
char RandomEntryChar() {
  return kEntryAlphabet[Rng().Below(kEntryAlphabet.size())];
}
}  // namespace

std::string NewQuestionEntryName() {
  std::string name = "Q";
  for (int i = 0; i < 7; ++i) name += RandomEntryChar();
  return name + ".QST";
}

std::string AttachEntryExtension(std::string_view fileName) {
  const std::string ext = ExtractFileExt(fileName);
  // At least 4 random characters (36^4 names), so that drawing a free name
  // always ends; an extension that leaves fewer, or that no entry name may
  // hold, is shortened, keeping the kind of attachment it gives.
  constexpr std::size_t kLongest = 12 - 4;
  const bool safe = IsBareFileName("N" + ext, {.MaxLength = std::string::npos});
  if (ext.size() <= kLongest && safe) return ext;
  const TAttachType kind = AttachTypeOfFile(fileName);
  if (safe && AttachTypeOfFile(ext.substr(0, kLongest)) == kind) return ext.substr(0, kLongest);
  switch (kind) {
    case atPicture: return ".JPG";
    case atSound: return ".WAV";
    case atVideo: return ".AVI";
    case atFormula: return ".FME";
    case atOle: return ".OLE";
    case atNone: break;
  }
  return ".DAT";
}

std::string NewAttachEntryName(std::string_view fileName) {
  std::string name = AttachEntryExtension(fileName);
  while (name.size() < 12) name.insert(name.begin(), RandomEntryChar());
  return name;
}

bool MatchesSynonyms(std::string_view typed, std::string_view key) {
  // The padding lets " " + synonym match only at a word start: typed "big cat" becomes " BIG CAT
  // ", so "cat" matches but "at" does not.
  const std::string subject = UpperCase(" " + NormalizeSpaces(typed) + " ");
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = key.find('\xA6', start);
    const std::string synonym =
        NormalizeSpaces(key.substr(start, end == std::string_view::npos ? end : end - start));
    // An empty synonym, from two separators in a row, is skipped.
    if (!synonym.empty() && subject.find(UpperCase(" " + synonym)) != std::string::npos)
      return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

std::string_view ZipErrorText(std::uint8_t code) {
  // A code past the table gives an empty view instead of a read out of bounds.
  return code < std::size(texts::kZipErrors) ? texts::kZipErrors[code] : std::string_view{};
}

}  // namespace orv
