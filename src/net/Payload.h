#pragma once
// The encodings inside message payloads and the layout of every message.
// Numbers are signed 32-bit big-endian, texts are Windows-1251 bytes with a
// zero byte after them, flags are one byte 0 or 1. The readers never fail and
// never read past the payload: what is missing reads as 0 or the empty text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/TestTypes.h"
#include "net/NetTypes.h"

namespace orv {

// --- Writing ---

void AppendByte(std::string& out, std::uint8_t value);
void AppendBool(std::string& out, bool value);
void AppendInt32(std::string& out, std::int32_t value);
// The text up to its first zero byte (a text never holds one on the wire),
// then a zero byte.
void AppendZString(std::string& out, std::string_view text);

// --- Reading ---

// A payload with a read position (the received message).
class TPayload {
 public:
  TPayload() = default;
  explicit TPayload(std::string data) : data_(std::move(data)) {}

  const std::string& Data() const { return data_; }
  std::size_t Size() const { return data_.size(); }
  std::size_t Position() const { return pos_; }
  std::size_t Remaining() const { return data_.size() - pos_; }
  void Rewind() { pos_ = 0; }

  void Assign(std::string_view bytes);
  void Append(std::string_view bytes);
  void Clear();

  // Bytes up to the next zero byte, which is consumed and left out; at the
  // end of the payload it stops.
  std::string ReadZString();
  // 0 and nothing read when fewer than 4 bytes remain.
  std::int32_t ReadInt32();
  // 0 when no byte remains.
  std::uint8_t ReadByte();
  // The next `count` bytes, or false (and nothing read) when fewer remain.
  bool ReadBytes(std::size_t count, std::string_view& bytes);

 private:
  std::string data_;
  std::size_t pos_ = 0;
};

// --- Message layouts ---

// mkTestList reply: the display options, then Caption and Comment of each test.
std::string EncodeTestList(const TNetSettings& settings);
// Fills the display options and appends the tests found (Caption and Comment
// only) to settings.Tests.
void DecodeTestList(TPayload& payload, TNetSettings& settings);

// mkLogin request: name and additional field.
std::string EncodeLogin(std::string_view name, std::string_view additionField);

// mkChooseTest request: the index of the chosen test.
std::string EncodeChooseTest(std::int32_t index);

// mkChooseTest reply: the 20 bytes of the attempt's settings.
inline constexpr std::size_t kSettingsPayloadSize = 20;
std::string EncodeTestSettings(const TTestSettings& settings);
TTestSettings DecodeTestSettings(TPayload& payload);

// mkAnswer request.
struct TAnswerReport {
  std::uint8_t Outcome = 0;  // TAskResult 1..5; any other value travels as 0
  std::string AnswerText;
  std::int32_t Mark = 0;
  std::int32_t Seconds = 0;

  friend bool operator==(const TAnswerReport&, const TAnswerReport&) = default;
};
std::string EncodeAnswer(const TAnswerReport& report);
TAnswerReport DecodeAnswer(TPayload& payload);

}  // namespace orv
