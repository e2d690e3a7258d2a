/*
 * Checks the binary question format byte for byte: a 25-byte question header, its text, then for
 * each answer a 21-byte header and its text, with lengths and sizes as big-endian 16-bit values.
 * QuestionHeader and AnswerHeader build the expected bytes without using the writer.
 * SampleQuestion and SampleBytes hold one question in both forms. The tests compare
 * WriteQuestionBytes against them, read them back with ReadQuestionBytes, and probe the limits,
 * truncation, disk files and the size trailer.
 */
#include <gtest/gtest.h>

#include "model/Cp1251.h"
#include "model/QuestionFile.h"
#include "support/Bytes.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using namespace orv::literals;
using test::BE16;
using test::Bytes;
using test::Hex;

// A question header laid out field by field as the format's table gives it.
std::string QuestionHeader(unsigned textLength, int priority, unsigned timeLimit, int type,
                           int answers, int flags, int shownType, unsigned width, unsigned height,
                           std::string_view attach) {
  // Offsets: text length 0-1, priority 2, time limit 3-4, type, answer count and flags 5-7, shown
  // type 8, width 9-10, height 11-12, and the attachment name 13-24, so a 12-character name gives
  // exactly 25 bytes.
  return BE16(textLength) + Bytes({priority}) + BE16(timeLimit) + Bytes({type, answers, flags}) +
         Bytes({shownType}) + BE16(width) + BE16(height) + std::string(attach);
}

// This header is 21 bytes with a 12-character name; prior is masked to one byte, so -10 becomes
// 0xF6 (246).
std::string AnswerHeader(unsigned textLength, int prior, int flags, int shownType, unsigned width,
                         unsigned height, std::string_view attach) {
  return BE16(textLength) + Bytes({prior & 0xFF, flags, shownType}) + BE16(width) + BE16(height) +
         std::string(attach);
}

TTestQuestion SampleQuestion() {
  TTestQuestion q;
  q.QuestType = qtMultiple;
  q.Priority = 7;
  q.TimeLimit = 180;
  q.Text = "Что выбрать?"_w;
  q.Attach.AutoStart = true;
  q.Attach.ShowInPopup = true;
  q.Attach.ShownType = 2;
  q.Attach.Width = 300;
  q.Attach.Height = 200;
  q.AttachFile = "ABCDIFG.jpeg";
  TTestAnswer a1;
  a1.Prior = -10;
  a1.Text = "Первый"_w;
  a1.Attach.ReplaceText = true;
  a1.Attach.Reserved1 = true;
  a1.AttachFile = "QWERTYUI.WAV";
  TTestAnswer a2;  // empty text, no attachment
  a2.Prior = 10;
  q.Answers = {a1, a2};
  return q;
}

// The lengths 12 and 6 must equal the byte sizes of the two _w texts; the second answer has no
// attachment, so its name field holds NONONONO.NON.
std::string SampleBytes() {
  return QuestionHeader(12, 7, 180, 2, 2, 0x24, 2, 300, 200, "ABCDIFG.jpeg") +
         std::string("Что выбрать?"_w) + AnswerHeader(6, -10, 0x88, 0, 0, 0, "QWERTYUI.WAV") +
         std::string("Первый"_w) + AnswerHeader(0, 10, 0x00, 0, 0, 0, "NONONONO.NON");
}

TEST(QuestionFile, WritesTheDocumentedBytes) {
  std::string bytes;
  ASSERT_TRUE(WriteQuestionBytes(SampleQuestion(), bytes));
  EXPECT_EQ(Hex(bytes), Hex(SampleBytes()));
  // Spot checks of the table's own examples.
  EXPECT_EQ(Hex(bytes.substr(3, 2)), "00 B4");         // TimeLimit 180
  EXPECT_EQ(Hex(bytes.substr(9, 2)), "01 2C");         // Width 300
  EXPECT_EQ(Hex(bytes.substr(7, 1)), "24");            // AutoStart + ShowInPopup
  // The 25 header bytes, the 12 text bytes and the answer's 2-byte length put its prior at offset
  // 39.
  EXPECT_EQ(Hex(bytes.substr(25 + 12 + 2, 1)), "F6");  // Prior -10
}

// Attachment kinds are not stored but set on reading from the name's extension: .jpeg gives
// atPicture and .WAV gives atSound.
TEST(QuestionFile, ReadsWhatItWritesWithDerivedKinds) {
  TTestQuestion q;
  ASSERT_TRUE(ReadQuestionBytes(SampleBytes(), q));
  TTestQuestion expected = SampleQuestion();
  expected.AttachType = atPicture;
  expected.Answers[0].AttachType = atSound;
  EXPECT_EQ(q, expected);
}

TEST(QuestionFile, AnswerShownTypeIsWrittenButNotReadBack) {
  TTestQuestion q = SampleQuestion();
  q.Answers[0].Attach.ShownType = 2;
  std::string bytes;
  ASSERT_TRUE(WriteQuestionBytes(q, bytes));
  // Offset 41 is the first answer's shown type: 25 + 12 text bytes + 2 length bytes + prior +
  // flags.
  EXPECT_EQ(static_cast<int>(bytes[25 + 12 + 4]), 2);
  TTestQuestion back;
  ASSERT_TRUE(ReadQuestionBytes(bytes, back));
  EXPECT_EQ(back.Answers[0].Attach.ShownType, 0);
  EXPECT_EQ(back.Attach.ShownType, 2);
}

TEST(QuestionFile, SmallestQuestions) {
  TTestQuestion empty;
  std::string bytes;
  ASSERT_TRUE(WriteQuestionBytes(empty, bytes));
  // An empty question writes only its header, with priority 1, every other field zero and the
  // no-attachment name.
  EXPECT_EQ(bytes.size(), 25u);
  EXPECT_EQ(Hex(bytes), Hex(QuestionHeader(0, 1, 0, 0, 0, 0, 0, 0, 0, "NONONONO.NON")));

  TTestQuestion textOnly;
  textOnly.Text = "abc";
  ASSERT_TRUE(WriteQuestionBytes(textOnly, bytes));
  EXPECT_EQ(bytes.size(), 28u);
  TTestQuestion back;
  // Answers present before reading are replaced, not added to, since the file declares none.
  back.Answers.resize(3);
  ASSERT_TRUE(ReadQuestionBytes(bytes, back));
  EXPECT_TRUE(back.Answers.empty());
  EXPECT_EQ(back.Text, "abc");
}

// Bytes after the last answer are ignored, but every shorter prefix fails, because the last
// answer's text is empty and no prefix ends on a complete record.
TEST(QuestionFile, ToleratesTrailingBytesButNotTruncation) {
  const std::string whole = SampleBytes();
  TTestQuestion q;
  EXPECT_TRUE(ReadQuestionBytes(whole + "junk after the last answer", q));
  // Every proper prefix is cut inside a header or a text and must fail, except
  // the one that ends just before the last (empty) answer's text... which has
  // none, so only the whole file reads.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    TTestQuestion cut;
    EXPECT_FALSE(ReadQuestionBytes(std::string_view(whole).substr(0, n), cut)) << n << " bytes";
  }
}

TEST(QuestionFile, HugeDeclaredLengthsFailWithoutAllocating) {
  // The header claims a 65535-byte text and 255 answers, and nothing follows.
  const std::string bytes = QuestionHeader(0xFFFF, 1, 0, 0, 255, 0, 0, 0, 0, "NONONONO.NON");
  TTestQuestion q;
  EXPECT_FALSE(ReadQuestionBytes(bytes, q));
  // 255 answers declared, only one present.
  const std::string some = QuestionHeader(0, 1, 0, 0, 255, 0, 0, 0, 0, "NONONONO.NON") +
                           AnswerHeader(0, 1, 0, 0, 0, 0, "NONONONO.NON");
  EXPECT_FALSE(ReadQuestionBytes(some, q));
  // A failed read leaves Answers sized to the declared count of 255, though only one answer was
  // present.
  EXPECT_EQ(q.Answers.size(), 255u);  // left as far as it was filled
}

// Each case breaks one limit of the format: 16-bit text lengths, a one-byte answer count and a
// 12-character entry name. A refused write must leave the output string as it was.
TEST(QuestionFile, RefusesWhatTheFormatCannotHold) {
  const struct {
    const char* what;
    void (*change)(TTestQuestion&);
  } cases[] = {
      {"text over 65535 bytes", [](TTestQuestion& q) { q.Text.assign(65536, 'x'); }},
      {"answer text over 65535 bytes",
       [](TTestQuestion& q) { q.Answers[0].Text.assign(65536, 'x'); }},
      {"256 answers", [](TTestQuestion& q) { q.Answers.resize(256); }},
      {"attachment path instead of entry name",
       [](TTestQuestion& q) { q.AttachFile = "/home/me/picture.jpg"; }},
      {"short answer attachment name", [](TTestQuestion& q) { q.Answers[1].AttachFile = "a.jpg"; }},
  };
  for (const auto& c : cases) {
    TTestQuestion q = SampleQuestion();
    c.change(q);
    std::string out = "untouched";
    EXPECT_FALSE(WriteQuestionBytes(q, out)) << c.what;
    EXPECT_EQ(out, "untouched") << c.what;
  }
  TTestQuestion largest = SampleQuestion();
  largest.Text.assign(65535, 'x');
  largest.Answers.resize(255);
  std::string out;
  EXPECT_TRUE(WriteQuestionBytes(largest, out));
}

TEST(QuestionFile, FilesOnDisk) {
  test::TempDir dir;
  TTestQuestion q;
  EXPECT_FALSE(ReadQuestionFile(dir / "missing.QST", q));
  ASSERT_TRUE(WriteQuestionFile(dir / "q.QST", SampleQuestion()));
  EXPECT_EQ(Hex(test::ReadFileBytes(dir / "q.QST")), Hex(SampleBytes()));
  ASSERT_TRUE(ReadQuestionFile(dir / "q.QST", q));
  EXPECT_EQ(q.Text, SampleQuestion().Text);
  EXPECT_EQ(q.Answers.size(), 2u);
  // Thirty bytes end five bytes into the question text.
  test::WriteFileBytes(dir / "short.QST", SampleBytes().substr(0, 30));
  EXPECT_FALSE(ReadQuestionFile(dir / "short.QST", q));
  EXPECT_FALSE(WriteQuestionFile(dir / "no-such-folder" / "q.QST", SampleQuestion()));
  // Reading stops at the largest question a file can hold: a file beyond it
  // is read up to there (once it looped appending for ever).
  const std::size_t largest = 25 + 65535 + 255 * (21 + 65535);
  // Largest is a 25-byte header, the longest text, and 255 answers, each with a 21-byte header and
  // the longest text. Files of that size and beyond still read, and the sample at their start is
  // what is parsed.
  for (std::size_t size : {largest - 1, largest, largest + 1, largest + 200000}) {
    SCOPED_TRACE(size);
    std::string big = SampleBytes();
    big.resize(size, '\0');
    test::WriteFileBytes(dir / "big.QST", big);
    ASSERT_TRUE(ReadQuestionFile(dir / "big.QST", q));
    EXPECT_EQ(q.Text, SampleQuestion().Text);
  }
  // 17 MB of zeros: a header of empty texts, read from the first bytes.
  test::WriteFileBytes(dir / "zeros.QST", std::string(17000000, '\0'));
  // The sample is filled in first, so the check shows that the all-zero header overwrote it.
  q = SampleQuestion();
  ASSERT_TRUE(ReadQuestionFile(dir / "zeros.QST", q));
  EXPECT_TRUE(q.Text.empty());
}

TEST(QuestionFile, ObjectSizeTrailer) {
  // The trailer holds height, then width, each big-endian: 200 is 00 C8 and 300 is 01 2C. Reading
  // takes the last four bytes, and input shorter than that gives zeros.
  EXPECT_EQ(Hex(ObjectSizeTrailer({.Width = 300, .Height = 200})), "00 C8 01 2C");
  const ObjectSize s = ReadObjectSizeTrailer("object bytes" + ObjectSizeTrailer({300, 200}));
  EXPECT_EQ(s.Width, 300);
  EXPECT_EQ(s.Height, 200);
  const ObjectSize none = ReadObjectSizeTrailer("abc");
  EXPECT_EQ(none.Width, 0);
  EXPECT_EQ(none.Height, 0);
}

}  // namespace
}  // namespace orv
