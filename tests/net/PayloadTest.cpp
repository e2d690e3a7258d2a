// The encodings inside payloads and the layout of every message.

#include <gtest/gtest.h>

#include "model/Cp1251.h"
#include "net/Payload.h"
#include "support/Bytes.h"

namespace orv {
namespace {

using namespace orv::literals;
using test::Bytes;
using test::Hex;
using test::Int;
using test::Z;

// Each value goes out through AppendInt32 and back through ReadInt32, so the pair must round-trip.
// The order is big-endian: 300 is 0x12C and is written 00 00 01 2C. Negatives are two's
// complement, so -1 is all FF and INT32_MIN is 80 00 00 00.
TEST(Encodings, Int32IsBigEndianAndSigned) {
  const struct {
    std::int32_t value;
    const char* hex;
  } cases[] = {{300, "00 00 01 2C"},
               {-1, "FF FF FF FF"},
               {0, "00 00 00 00"},
               {INT32_MIN, "80 00 00 00"},
               {0x12345678, "12 34 56 78"}};
  for (const auto& c : cases) {
    std::string out;
    AppendInt32(out, c.value);
    EXPECT_EQ(Hex(out), c.hex);
    TPayload p(out);
    EXPECT_EQ(p.ReadInt32(), c.value);
  }
}

// Reading past the end never fails. An exhausted payload yields an empty string from ReadZString,
// 0 from ReadByte and 0 from a short ReadInt32.
TEST(Encodings, ReadersStopAtTheEndOfThePayload) {
  TPayload p(Bytes({0x41, 0x42, 0x00, 0x43, 0x00}));
  EXPECT_EQ(p.ReadZString(), "AB");
  EXPECT_EQ(p.ReadZString(), "C");
  // "AB" and "C" with their terminators use up all five bytes, so these two reads find nothing
  // left.
  EXPECT_EQ(p.ReadZString(), "");
  EXPECT_EQ(p.ReadByte(), 0);

  TPayload three(Bytes({1, 2, 3}));
  // Three bytes are fewer than the four an Int32 needs. ReadInt32 returns 0 and consumes nothing,
  // which is why the byte 1 is still read next.
  EXPECT_EQ(three.ReadInt32(), 0);
  EXPECT_EQ(three.Remaining(), 3u) << "a short Int32 reads nothing";
  EXPECT_EQ(three.ReadByte(), 1);

  // A string with no zero byte is read to the end of the payload, and all of it counts as
  // consumed.
  TPayload unterminated("abc");
  EXPECT_EQ(unterminated.ReadZString(), "abc");
  EXPECT_EQ(unterminated.Remaining(), 0u);

  TPayload bytes("abcdef");
  std::string_view got;
  // Asking for 7 of the 6 bytes fails without moving Position. Asking for exactly 6 succeeds and
  // hands back the whole payload.
  EXPECT_FALSE(bytes.ReadBytes(7, got));
  EXPECT_EQ(bytes.Position(), 0u);
  EXPECT_TRUE(bytes.ReadBytes(6, got));
  EXPECT_EQ(got, "abcdef");
}

// AppendZString stops at the first zero byte. Of the 5 bytes "ab\0cd", only 61 62 and the
// terminator are written, and "cd" is dropped.
TEST(Encodings, ZStringIsCutAtAZeroByte) {
  std::string out;
  AppendZString(out, std::string("ab\0cd", 5));
  EXPECT_EQ(Hex(out), "61 62 00");
}

// The first test has a CRLF comment, a file name and a password. The second has an empty comment
// and password, so the layout test can show which fields reach the wire.
TNetSettings TwoTests() {
  TNetSettings s;
  s.LogoAdditionField = "Группа"_w;
  s.QuestFontSize = 14;
  s.AnswerFontSize = 12;
  s.BonusSystem = 5;
  s.AnimateSpeed = 300;
  s.ShowPreMark = true;
  s.BackColor = 0x00FF8040;
  s.Tests.push_back(
      {std::string("Физика"_w), std::string("Первая\r\nвторая"_w), "/srv/tests/f.ts2", "secret"});
  s.Tests.push_back({std::string("Химия"_w), "", "/srv/tests/c.ts2", ""});
  return s;
}

// After the options come caption and comment pairs with no count in front. Yet two tests decode,
// so the pairs alone must mark where each test ends.
TEST(Layouts, TestListReplyCarriesTheOptionsThenCaptionAndCommentOfEachTest) {
  const TNetSettings s = TwoTests();
  // ShowPreMark takes a single byte (1 here), not an Int32, between AnimateSpeed and the colour.
  const std::string expected = Z("Группа"_w) + Int(14) + Int(12) + Int(5) + Int(300) + Bytes({1}) +
                               Int(0x00FF8040) + Z("Физика"_w) + Z("Первая\r\nвторая"_w) +
                               Z("Химия"_w) + Z("");
  EXPECT_EQ(EncodeTestList(s), expected);

  TPayload p(expected);
  TNetSettings got;
  DecodeTestList(p, got);
  ASSERT_EQ(got.Tests.size(), 2u);
  EXPECT_EQ(got.Tests[0].Caption, "Физика"_w);
  EXPECT_EQ(got.Tests[0].Comment, "Первая\r\nвторая"_w);
  EXPECT_EQ(got.Tests[1].Caption, "Химия"_w);
  EXPECT_TRUE(got.Tests[0].FileName.empty()) << "file names and passwords are not sent";
  EXPECT_TRUE(got.Tests[0].Password.empty());
  // The decoded settings match the originals only once every file name and password is cleared, so
  // every other field round-trips.
  TNetSettings withoutPaths = s;
  for (auto& t : withoutPaths.Tests) t.FileName.clear(), t.Password.clear();
  EXPECT_EQ(got, withoutPaths);

  // With no tests the reply ends after the colour. Decoding gives an empty list, and the options
  // such as AnimateSpeed still come through.
  TNetSettings none = s;
  none.Tests.clear();
  TPayload q(EncodeTestList(none));
  TNetSettings gotNone;
  DecodeTestList(q, gotNone);
  EXPECT_TRUE(gotNone.Tests.empty());
  EXPECT_EQ(gotNone.AnimateSpeed, 300);
}

// Login is two zero-terminated strings, name then class. ChooseTest is the test's index as a
// big-endian Int32.
TEST(Layouts, RequestsAndSettingsReply) {
  EXPECT_EQ(EncodeLogin("Иванов"_w, "10А"_w), Z("Иванов"_w) + Z("10А"_w));
  EXPECT_EQ(Hex(EncodeChooseTest(0)), "00 00 00 00");
  EXPECT_EQ(Hex(EncodeChooseTest(2)), "00 00 00 02");

  TTestSettings s;
  s.GlobalTimeLimit = 600;
  s.TimeLimitForAlTest = true;
  s.NoLimitForInput = false;
  s.QuestsCount = 5;
  s.QuestsByOrder = true;
  s.AnswersByOrder = false;
  s.ShowRightAnswer = -1;
  s.MissedCount = 3;
  // The bytes are Int32, two flag bytes, Int32, two flag bytes, then the signed ShowRightAnswer
  // and MissedCount as Int32. That makes 4+2+4+2+4+4 = 20 bytes, the size kSettingsPayloadSize
  // must hold.
  const std::string expected = Int(600) + Bytes({1, 0}) + Int(5) + Bytes({1, 0}) + Int(-1) + Int(3);
  ASSERT_EQ(expected.size(), kSettingsPayloadSize);
  EXPECT_EQ(EncodeTestSettings(s), expected);
  TPayload p(expected);
  EXPECT_EQ(DecodeTestSettings(p), s);
}

// The report is an outcome byte, the answer text, then Mark and Seconds as Int32. Outcomes 1 to 5
// go out unchanged, while 0, 6 and 255 are all sent as 0, so decoding cannot recover them.
TEST(Layouts, AnswerReportSendsUnknownOutcomesAsZero) {
  const struct {
    std::uint8_t outcome;
    int sent;
  } cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {0, 0}, {6, 0}, {255, 0}};
  for (const auto& c : cases) {
    const TAnswerReport r{c.outcome, std::string("ответ"_w), 42, 125};
    const std::string bytes = EncodeAnswer(r);
    EXPECT_EQ(bytes, Bytes({c.sent}) + Z("ответ"_w) + Int(42) + Int(125));
    // Seconds come last: 125 is 0x7D, so the message ends 00 00 00 7D.
    EXPECT_EQ(Hex(bytes.substr(bytes.size() - 4)), "00 00 00 7D");
    TPayload p(bytes);
    const TAnswerReport back = DecodeAnswer(p);
    EXPECT_EQ(back.Outcome, c.sent);
    EXPECT_EQ(back.AnswerText, r.AnswerText);
    EXPECT_EQ(back.Mark, 42);
    EXPECT_EQ(back.Seconds, 125);
  }
}

}  // namespace
}  // namespace orv
