#include "model/QuestionFile.h"

#include <cstdio>
#include <fstream>
#include <memory>

namespace orv {

namespace {

// Attachment flags byte: bit 7 Reserved1, 6 Reserved2, 5 AutoStart,
// 4 LoopSound, 3 ReplaceText, 2 ShowInPopup; bits 1 and 0 unused.
std::uint8_t PackFlags(const TAttachParams& a) {
  return static_cast<std::uint8_t>((a.Reserved1 << 7) | (a.Reserved2 << 6) | (a.AutoStart << 5) |
                                   (a.LoopSound << 4) | (a.ReplaceText << 3) |
                                   (a.ShowInPopup << 2));
}

void UnpackFlags(std::uint8_t b, TAttachParams& a) {
  a.Reserved1 = b & 0x80;
  a.Reserved2 = b & 0x40;
  a.AutoStart = b & 0x20;
  a.LoopSound = b & 0x10;
  a.ReplaceText = b & 0x08;
  a.ShowInPopup = b & 0x04;
}

// Reads fixed-size pieces from a byte range, refusing to go past its end.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}
  bool Take(std::size_t n, std::string_view& out) {
    if (bytes_.size() - pos_ < n) return false;
    out = bytes_.substr(pos_, n);
    pos_ += n;
    return true;
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

std::uint8_t U8(std::string_view s, std::size_t at) {
  return static_cast<std::uint8_t>(s[at]);
}
std::uint16_t U16(std::string_view s, std::size_t at) {
  return static_cast<std::uint16_t>(U8(s, at) << 8 | U8(s, at + 1));
}

void PutU16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v & 0xFF);
}

// A stored attachment name is exactly 12 characters (an entry name or
// "NONONONO.NON"); anything else would shift the header.
constexpr std::size_t kStoredNameLength = 12;

}  // namespace

bool ReadQuestionBytes(std::string_view bytes, TTestQuestion& q) {
  Cursor in(bytes);
  std::string_view h;
  if (!in.Take(kQuestionHeaderSize, h)) return false;
  const std::uint16_t textLength = U16(h, 0);
  q.Priority = U8(h, 2);
  q.TimeLimit = U16(h, 3);
  q.QuestType = U8(h, 5);
  const std::uint8_t answerCount = U8(h, 6);
  UnpackFlags(U8(h, 7), q.Attach);
  q.Attach.ShownType = U8(h, 8);
  q.Attach.Width = U16(h, 9);
  q.Attach.Height = U16(h, 11);
  q.AttachFile = std::string(h.substr(13, 12));
  q.AttachType = AttachTypeOfFile(q.AttachFile);

  std::string_view text;
  if (!in.Take(textLength, text)) return false;
  q.Text = std::string(text);

  // At most 255 answers of at least 21 bytes each: the count is bounded by the
  // header byte, so sizing the array up front is safe.
  q.Answers.assign(answerCount, TTestAnswer{});
  for (auto& a : q.Answers) {
    std::string_view ah;
    if (!in.Take(kAnswerHeaderSize, ah)) return false;
    const std::uint16_t answerLength = U16(ah, 0);
    a.Prior = static_cast<std::int8_t>(U8(ah, 2));
    UnpackFlags(U8(ah, 3), a.Attach);
    // The answer's ShownType (offset 4) is written but not taken back.
    a.Attach.ShownType = 0;
    a.Attach.Width = U16(ah, 5);
    a.Attach.Height = U16(ah, 7);
    a.AttachFile = std::string(ah.substr(9, 12));
    a.AttachType = AttachTypeOfFile(a.AttachFile);
    std::string_view answerText;
    if (!in.Take(answerLength, answerText)) return false;
    a.Text = std::string(answerText);
  }
  return true;
}

bool WriteQuestionBytes(const TTestQuestion& q, std::string& out) {
  if (q.Text.size() > kMaxTextLength || q.Answers.size() > kMaxAnswers ||
      q.AttachFile.size() != kStoredNameLength)
    return false;
  std::size_t total = kQuestionHeaderSize + q.Text.size();
  for (const auto& a : q.Answers) {
    if (a.Text.size() > kMaxTextLength || a.AttachFile.size() != kStoredNameLength) return false;
    total += kAnswerHeaderSize + a.Text.size();
  }
  std::string b;
  b.reserve(total);
  PutU16(b, static_cast<std::uint16_t>(q.Text.size()));
  b += static_cast<char>(q.Priority);
  PutU16(b, q.TimeLimit);
  b += static_cast<char>(q.QuestType);
  b += static_cast<char>(q.Answers.size());
  b += static_cast<char>(PackFlags(q.Attach));
  b += static_cast<char>(q.Attach.ShownType);
  PutU16(b, q.Attach.Width);
  PutU16(b, q.Attach.Height);
  b += q.AttachFile;
  b += q.Text;
  for (const auto& a : q.Answers) {
    PutU16(b, static_cast<std::uint16_t>(a.Text.size()));
    b += static_cast<char>(a.Prior);
    b += static_cast<char>(PackFlags(a.Attach));
    b += static_cast<char>(a.Attach.ShownType);
    PutU16(b, a.Attach.Width);
    PutU16(b, a.Attach.Height);
    b += a.AttachFile;
    b += a.Text;
  }
  out = std::move(b);
  return true;
}

bool ReadQuestionFile(const std::filesystem::path& path, TTestQuestion& q) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // The largest question that can be stored: 25 + 65535 + 255 * (21 + 65535)
  // bytes. Reading stops there, so a huge file cannot make us allocate more.
  constexpr std::size_t kLargest =
      kQuestionHeaderSize + kMaxTextLength + kMaxAnswers * (kAnswerHeaderSize + kMaxTextLength);
  std::string bytes;
  char buffer[65536];
  while (bytes.size() < kLargest) {
    in.read(buffer, sizeof buffer);
    if (in.gcount() <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (!in) break;
  }
  if (in.bad()) return false;
  // Bytes past the largest question are trailing bytes, as in memory.
  if (bytes.size() > kLargest) bytes.resize(kLargest);
  return ReadQuestionBytes(bytes, q);
}

bool WriteQuestionFile(const std::filesystem::path& path, const TTestQuestion& q) {
  std::string bytes;
  if (!WriteQuestionBytes(q, bytes)) return false;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!f) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) return false;
  return std::fclose(f.release()) == 0;
}

ObjectSize ReadObjectSizeTrailer(std::string_view fileBytes) {
  if (fileBytes.size() < 4) return {};
  const auto t = fileBytes.substr(fileBytes.size() - 4);
  return {.Width = U16(t, 2), .Height = U16(t, 0)};
}

std::string ObjectSizeTrailer(ObjectSize size) {
  std::string out;
  PutU16(out, size.Height);
  PutU16(out, size.Width);
  return out;
}

}  // namespace orv
