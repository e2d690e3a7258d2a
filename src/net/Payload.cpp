/*
 * Builds and takes apart message payloads: the Append functions add fields to a string, and
 * TPayload holds a received message with a read position that each Read method moves forward.
 * Nothing on the wire marks where a field starts, so each Encode function and its Decode partner
 * must list the same fields in the same order. Decoders never report failure: a payload cut short
 * leaves the remaining fields at 0 or empty, and DecodeTestList adds to the caller's test list
 * rather than replacing it.
 */
#include "net/Payload.h"

#include <algorithm>

namespace orv {

void AppendByte(std::string& out, std::uint8_t value) {
  out += static_cast<char>(value);
}

void AppendBool(std::string& out, bool value) {
  AppendByte(out, value ? 1 : 0);
}

void AppendInt32(std::string& out, std::int32_t value) {
  // The value goes through unsigned so that shifting a negative number is well defined: -2 is sent
  // as the bytes FF FF FF FE.
  const auto u = static_cast<std::uint32_t>(value);
  out += static_cast<char>(u >> 24);
  out += static_cast<char>(u >> 16);
  out += static_cast<char>(u >> 8);
  out += static_cast<char>(u);
}

void AppendZString(std::string& out, std::string_view text) {
  // When there is no zero byte, find gives npos and substr keeps the whole text; an embedded zero
  // cuts the text there, so the reader gets the same bytes back.
  out += text.substr(0, text.find('\0'));
  out += '\0';
}

void TPayload::Assign(std::string_view bytes) {
  data_.assign(bytes);
  pos_ = 0;
}

void TPayload::Append(std::string_view bytes) {
  data_.append(bytes);
}

void TPayload::Clear() {
  data_.clear();
  // Asks the string to give back its capacity as well as its contents.
  data_.shrink_to_fit();
  pos_ = 0;
}

std::string TPayload::ReadZString() {
  const std::size_t end = data_.find('\0', pos_);
  // With no terminator left, the rest of the payload is the text, and the position moves to the
  // end so that later reads give 0 or empty.
  if (end == std::string::npos) {
    std::string text = data_.substr(pos_);
    pos_ = data_.size();
    return text;
  }
  std::string text = data_.substr(pos_, end - pos_);
  // The +1 consumes the terminator. A zero at the current position gives an empty text but still
  // moves the position on by one.
  pos_ = end + 1;
  return text;
}

std::int32_t TPayload::ReadInt32() {
  if (Remaining() < 4) return 0;
  std::uint32_t v = 0;
  // Big-endian assembly: the bytes 00 00 01 02 give 258.
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(data_[pos_ + i]);
  pos_ += 4;
  return static_cast<std::int32_t>(v);
}

std::uint8_t TPayload::ReadByte() {
  if (Remaining() < 1) return 0;
  return static_cast<std::uint8_t>(data_[pos_++]);
}

bool TPayload::ReadBytes(std::size_t count, std::string_view& bytes) {
  if (count > Remaining()) return false;
  // The view points into data_ and is only valid until data_ changes through Assign, Append or
  // Clear.
  bytes = std::string_view(data_).substr(pos_, count);
  pos_ += count;
  return true;
}

std::string EncodeTestList(const TNetSettings& s) {
  std::string out;
  AppendZString(out, s.LogoAdditionField);
  AppendInt32(out, s.QuestFontSize);
  AppendInt32(out, s.AnswerFontSize);
  AppendInt32(out, s.BonusSystem);
  AppendInt32(out, s.AnimateSpeed);
  AppendBool(out, s.ShowPreMark);
  AppendInt32(out, s.BackColor);
  // Only Caption and Comment of each test travel. No count is sent, because the tests fill the
  // rest of the payload.
  for (const TAvailableTest& t : s.Tests) {
    AppendZString(out, t.Caption);
    AppendZString(out, t.Comment);
  }
  return out;
}

void DecodeTestList(TPayload& p, TNetSettings& s) {
  s.LogoAdditionField = p.ReadZString();
  s.QuestFontSize = p.ReadInt32();
  s.AnswerFontSize = p.ReadInt32();
  s.BonusSystem = p.ReadInt32();
  s.AnimateSpeed = p.ReadInt32();
  s.ShowPreMark = p.ReadByte() != 0;
  s.BackColor = p.ReadInt32();
  // This loop always ends, because each ReadZString moves the position forward by at least one
  // byte. A last test that is cut short gets an empty Comment.
  while (p.Remaining() > 0) {
    TAvailableTest t;
    t.Caption = p.ReadZString();
    t.Comment = p.ReadZString();
    s.Tests.push_back(std::move(t));
  }
}

std::string EncodeLogin(std::string_view name, std::string_view additionField) {
  std::string out;
  AppendZString(out, name);
  AppendZString(out, additionField);
  return out;
}

std::string EncodeChooseTest(std::int32_t index) {
  std::string out;
  AppendInt32(out, index);
  return out;
}

// The fields take 4+1+1+4+1+1+4+4 = 20 bytes, which must match kSettingsPayloadSize.
std::string EncodeTestSettings(const TTestSettings& s) {
  std::string out;
  AppendInt32(out, s.GlobalTimeLimit);
  AppendBool(out, s.TimeLimitForAlTest);
  AppendBool(out, s.NoLimitForInput);
  AppendInt32(out, s.QuestsCount);
  AppendBool(out, s.QuestsByOrder);
  AppendBool(out, s.AnswersByOrder);
  AppendInt32(out, s.ShowRightAnswer);
  AppendInt32(out, s.MissedCount);
  return out;
}

TTestSettings DecodeTestSettings(TPayload& p) {
  TTestSettings s;
  s.GlobalTimeLimit = p.ReadInt32();
  s.TimeLimitForAlTest = p.ReadByte() != 0;
  s.NoLimitForInput = p.ReadByte() != 0;
  s.QuestsCount = p.ReadInt32();
  s.QuestsByOrder = p.ReadByte() != 0;
  s.AnswersByOrder = p.ReadByte() != 0;
  s.ShowRightAnswer = p.ReadInt32();
  s.MissedCount = p.ReadInt32();
  return s;
}

std::string EncodeAnswer(const TAnswerReport& r) {
  std::string out;
  AppendByte(out, r.Outcome >= 1 && r.Outcome <= 5 ? r.Outcome : 0);
  AppendZString(out, r.AnswerText);
  AppendInt32(out, r.Mark);
  AppendInt32(out, r.Seconds);
  return out;
}

TAnswerReport DecodeAnswer(TPayload& p) {
  TAnswerReport r;
  // Unlike the encoder, the decoder keeps an outcome outside 1..5 as it arrived.
  r.Outcome = p.ReadByte();
  r.AnswerText = p.ReadZString();
  r.Mark = p.ReadInt32();
  r.Seconds = p.ReadInt32();
  return r;
}

}  // namespace orv
