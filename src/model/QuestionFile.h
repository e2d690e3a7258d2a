#pragma once
// The question file (".QST"): a 25-byte question header, the question text,
// then per answer a 21-byte answer header and the answer text. Numbers are
// 16-bit big-endian; texts are Windows-1251 bytes with lengths in the headers.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "model/TestTypes.h"

namespace orv {

inline constexpr std::size_t kQuestionHeaderSize = 25;
inline constexpr std::size_t kAnswerHeaderSize = 21;

// Reads a question from bytes. Never reads past the end and allocates only
// what the bytes hold. On failure the record is left as far as it was filled.
bool ReadQuestionBytes(std::string_view bytes, TTestQuestion& q);

// The bytes of a question. Fails (and leaves `out` untouched) when the question
// cannot be stored: a text over 65535 bytes, more than 255 answers, or an
// AttachFile that is not a 12-character entry name (paths must have been
// turned into entry names first).
bool WriteQuestionBytes(const TTestQuestion& q, std::string& out);

// The same on a file on disk. A missing or short file fails to read; a short
// write fails.
bool ReadQuestionFile(const std::filesystem::path& path, TTestQuestion& q);
bool WriteQuestionFile(const std::filesystem::path& path, const TTestQuestion& q);

// Formula and OLE attachment files end in a 4-byte trailer: height, then width,
// each 16-bit big-endian. A file of fewer than 4 bytes gives 0 and 0.
struct ObjectSize {
  std::uint16_t Width = 0;
  std::uint16_t Height = 0;
};
ObjectSize ReadObjectSizeTrailer(std::string_view fileBytes);
std::string ObjectSizeTrailer(ObjectSize size);

}  // namespace orv
