// The question block: question bytes, then one item per named attachment.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/Cp1251.h"
#include "net/QuestionBlock.h"
#include "support/Bytes.h"

namespace orv {
namespace {

using namespace orv::literals;
using test::Bytes;
using test::Int;

// Question header of the question file layout with `answers` answers.
std::string QHeader(std::string_view text, int answers, std::string_view name) {
  // Question header as built here: text length (BE16), priority byte (1), BE16, then kind byte,
  // answer count and two zero bytes, two BE16 zeros, the name as given, and the text. That is 13
  // fixed bytes before the name, so the kind is byte 5 and the priority byte 2.
  return test::BE16(unsigned(text.size())) + Bytes({1}) + test::BE16(0) +
         Bytes({0, answers, 0, 0}) + test::BE16(0) + test::BE16(0) + std::string(name) +
         std::string(text);
}
// Answer header: text length (BE16), three bytes of which byte 2 is the answer's value, two BE16
// zeros, the name, and the text. That is 9 fixed bytes before the name.
std::string AHeader(std::string_view text, std::string_view name) {
  return test::BE16(unsigned(text.size())) + Bytes({0, 0, 0}) + test::BE16(0) + test::BE16(0) +
         std::string(name) + std::string(text);
}

// After the headers, each named attachment has one item: an Int32 size, then that many bytes. The
// question's own item gets Owner -1, and the .JPG name makes it atPicture.
TEST(QuestionBlock, PictureOfThreeBytes) {
  TPayload p(QHeader("Что это?"_w, 0, "PICTUREA.JPG") + Int(3) + "xyz");
  TQuestionBlock b;
  ASSERT_TRUE(ParseQuestionBlock(p, b));
  EXPECT_EQ(b.Question.Text, "Что это?"_w);
  EXPECT_EQ(b.Question.AttachFile, "PICTUREA.JPG");
  EXPECT_EQ(b.Question.AttachType, atPicture);
  ASSERT_EQ(b.Attachments.size(), 1u);
  EXPECT_EQ(b.Attachments[0].Owner, -1);
  EXPECT_EQ(b.Attachments[0].Data, "xyz");
  EXPECT_EQ(p.Remaining(), 0u);
}

// NONONONO.NON means no attachment and gets no item. Only answers 0 and 2 have items, in answer
// order, and the second has size 0, so its Data is empty. The .AVI name gives atVideo.
TEST(QuestionBlock, AnswerAttachmentsFollowInAnswerOrder) {
  TPayload p(QHeader("Q", 3, "NONONONO.NON") + AHeader("a", "SOUNDAAA.WAV") +
             AHeader("b", "NONONONO.NON") + AHeader("", "CLIPAAAA.AVI") + Int(2) + "s1" + Int(0) +
             "");
  TQuestionBlock b;
  ASSERT_TRUE(ParseQuestionBlock(p, b));
  ASSERT_EQ(b.Question.Answers.size(), 3u);
  ASSERT_EQ(b.Attachments.size(), 2u);
  EXPECT_EQ(b.Attachments[0].Owner, 0);
  EXPECT_EQ(b.Attachments[0].Data, "s1");
  EXPECT_EQ(b.Attachments[1].Owner, 2);
  EXPECT_EQ(b.Attachments[1].Data, "");
  EXPECT_EQ(b.Question.Answers[2].AttachType, atVideo);
}

// A name with a path separator, a zero byte or ".." loses its attachment: kNoAttachFile and
// atNone. Its item is still read off, so "evil" is skipped and "ok" stays with answer 0.
TEST(QuestionBlock, NamesThatAreNotBareLoseTheirAttachmentButStayAligned) {
  // The zero byte is kept by building the 12-byte name with an explicit length.
  const std::string bad[] = {"..\\EVIL1.JPG", "../EVIL12.JPG", "/ETC/PASS.WD",
                             std::string("AB\0DEFGH.JPG", 12), "A..BCDEF.JPG"};
  for (const std::string& name : bad) {
    SCOPED_TRACE(test::Hex(name));
    // Taking 12 characters keeps the name field its fixed size. The 13-character "../EVIL12.JPG"
    // is cut to "../EVIL12.JP", which still holds a separator.
    TPayload p(QHeader("Q", 1, name.substr(0, 12)) + AHeader("a", "GOODNAME.JPG") + Int(4) +
               "evil" + Int(2) + "ok");
    TQuestionBlock b;
    ASSERT_TRUE(ParseQuestionBlock(p, b));
    EXPECT_EQ(b.Question.AttachFile, kNoAttachFile);
    EXPECT_EQ(b.Question.AttachType, atNone);
    ASSERT_EQ(b.Attachments.size(), 1u);
    EXPECT_EQ(b.Attachments[0].Owner, 0);
    EXPECT_EQ(b.Attachments[0].Data, "ok");
  }
}

// Each case must make ParseQuestionBlock return false. The cuts are 10 bytes declared where 5
// follow, a size of -1, 20 bytes of the 25 header-and-name bytes, and 3 bytes where an answer
// header is due.
TEST(QuestionBlock, DamagedBlocksFail) {
  const std::string header = QHeader("Q", 0, "PICTUREA.JPG");
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"size larger than the bytes left", header + Int(10) + "short"},
      {"negative size", header + Int(-1) + "x"},
      {"question bytes cut short", header.substr(0, 20)},
      {"answer header cut short", QHeader("Q", 1, "NONONONO.NON") + "abc"},
      // Whole, but with values no editor makes: a kind 9, a priority 200,
      // an answer value of 100 (from a server that is not one of ours).
      {"kind outside the model",
       [] {
         std::string q = QHeader("Q", 0, "NONONONO.NON");
         // Byte 5 of the question header is its kind.
         q[5] = 9;
         return q;
       }()},
      {"priority outside the model",
       [] {
         std::string q = QHeader("Q", 0, "NONONONO.NON");
         // Byte 2 is the priority. The cast is needed because 200 does not fit a signed char.
         q[2] = static_cast<char>(200);
         return q;
       }()},
      {"answer value outside the model",
       [] {
         std::string a = AHeader("a", "NONONONO.NON");
         // Byte 2 of an answer header is the answer's value.
         a[2] = 100;
         return QHeader("Q", 1, "NONONONO.NON") + a;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TPayload p(c.bytes);
    TQuestionBlock b;
    EXPECT_FALSE(ParseQuestionBlock(p, b));
  }
}

// The server leaves out the item of an attachment whose file it does not
// have; the size then reads as 0 and the attachment is an empty one.
TEST(QuestionBlock, AnItemLeftOutAtTheEndIsAnEmptyAttachment) {
  // A missing item, or fewer than 4 bytes where its size should be, reads as size 0. The
  // attachment still gets an empty item, and the block parses. In the last case the picture and
  // first sound arrive, so the second sound is the empty one.
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> data;
  } cases[] = {
      {"the question's item left out", QHeader("Q", 0, "PICTUREA.JPG"), {""}},
      {"fewer than 4 bytes left", QHeader("Q", 0, "PICTUREA.JPG") + Bytes({0, 0}), {""}},
      {"the last answer's item left out",
       QHeader("Q", 2, "PICTUREA.JPG") + AHeader("a", "SOUNDAAA.WAV") +
           AHeader("b", "SOUNDAAB.WAV") + Int(3) + "pic" + Int(2) + "s1",
       {"pic", "s1", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TPayload p(c.bytes);
    TQuestionBlock b;
    ASSERT_TRUE(ParseQuestionBlock(p, b));
    EXPECT_EQ(b.Question.AttachType, atPicture);
    std::vector<std::string> data;
    for (const auto& item : b.Attachments) data.emplace_back(item.Data);
    EXPECT_EQ(data, c.data);
  }
}

// A bare name is non-empty, at most 12 characters (13 fail), has no "/", "\" or zero byte, and has
// no ".." anywhere. One leading dot and lower case are allowed.
TEST(QuestionBlock, BareNames) {
  const struct {
    std::string name;
    bool bare;
  } cases[] = {{"ABCDEFGH.JPG", true}, {"a.jpg", true}, {"", false},
               {".", false},           {"..", false},   {"ABCDEFGHI.JPG", false},
               {"a/b", false},         {"a\\b", false}, {std::string("a\0b", 3), false},
               {"..abc", false},       {"x..y", false}, {".hidden", true}};
  for (const auto& c : cases) EXPECT_EQ(IsBareAttachName(c.name), c.bare) << test::Hex(c.name);
}

// EncodeQuestionHeader writes only the file name from each full path. The set {1} names answer 1,
// whose CLIPAAAA.AVI goes out as NONONONO.NON. The answers' texts are empty, so their headers
// carry no text.
TEST(QuestionBlock, HeaderCarriesBareNamesAndDroppedAttachmentsAsNone) {
  TTestQuestion q;
  q.Text = "Q";
  q.AttachFile = "/tmp/w/_$ORV_NET/PICTUREA.JPG";
  q.Answers.resize(2);
  q.Answers[0].AttachFile = "/tmp/w/_$ORV_NET/SOUNDAAA.WAV";
  q.Answers[1].AttachFile = "/tmp/w/_$ORV_NET/CLIPAAAA.AVI";
  std::string out;
  ASSERT_TRUE(EncodeQuestionHeader(q, {1}, out));
  EXPECT_EQ(out, QHeader("Q", 2, "PICTUREA.JPG") + AHeader("", "SOUNDAAA.WAV") +
                     AHeader("", "NONONONO.NON"));
}

}  // namespace
}  // namespace orv
