// The server's side of the dialogue, driven by a client transferer over a wire.

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include "MemoryTest.h"
#include "NetTestSupport.h"
#include "model/Cp1251.h"
#include "model/Random.h"
#include "net/Packet.h"
#include "net/QuestionBlock.h"
#include "net/ServerTransferer.h"

namespace orv {
namespace {

using namespace orv::literals;
using test::AnswerBytes;
using test::Bytes;
using test::Hex;
using test::Int;
using test::Z;
namespace fs = std::filesystem;

class ServerTest : public ::testing::Test {
 protected:
  void Start(bool useGlobalSettings = true) {
    auto source = std::make_unique<test::MemorySource>(tests_);
    source_ = source.get();
    server_ = std::make_unique<test::Probe<TServerTransferer>>(nullptr, std::move(source));
    server_->NetSettings = net_;
    server_->UseGlobalSettings = useGlobalSettings;
    server_->DefaultSettings = defaults_;
    server_->SetWorkDir(dir_.path().string());
    server_->OnTestFinished = [this](TConnection, int seconds) { finished_.push_back(seconds); };
    server_->OnAnswer = [this](TConnection, int outcome, int mark, const std::string& text) {
      answers_.push_back({std::uint8_t(outcome), text, mark, 0});
    };
    server_->OnQuestionSent = [this](TConnection, const std::string& text, int,
                                     const std::string&) { sentTexts_.push_back(text); };
    server_->OnTestChosen = [this](TConnection, const std::string& file, const std::string& title,
                                   const std::string&, int count) {
      chosen_.push_back(file + "|" + title + "|" + std::to_string(count));
    };
    wire_ = std::make_unique<test::Wire>(*server_, client_);
  }

  std::string Request(TMessageKind kind, std::string payload = {}) {
    client_.handled.clear();
    client_.QueueMessage(kind, std::move(payload));
    wire_->Pump();
    EXPECT_EQ(client_.handled.size(), 1u);
    if (client_.handled.empty()) return {};
    EXPECT_EQ(client_.handled[0].first, kind);
    return client_.handled[0].second;
  }

  TTestSettings Choose(int index) {
    Request(mkLogin, Z("Иванов"_w) + Z("10А"_w));
    TPayload p(Request(mkChooseTest, Int(index)));
    EXPECT_EQ(p.Size(), 20u);
    return DecodeTestSettings(p);
  }

  // The question number n of the text "Qn", or -1 when the reply has none.
  int AskQuestion() {
    TPayload p(Request(mkQuestion));
    if (p.ReadByte() == 0) {
      EXPECT_EQ(p.Remaining(), 0u);
      return -1;
    }
    TQuestionBlock block;
    EXPECT_TRUE(ParseQuestionBlock(p, block));
    return std::stoi(block.Question.Text.substr(1));
  }

  void AddTest(const std::string& file, int questions, std::string password = {}) {
    test::MemoryTest t;
    t.Caption = std::string("Тест "_w) + file;
    t.Password = std::move(password);
    for (int i = 0; i < questions; ++i) t.Questions.push_back(test::SimpleQuestion(i));
    tests_[file] = t;
    net_.Tests.push_back({t.Caption, "comment", file, t.Password});
  }

  test::TempDir dir_;
  std::map<std::string, test::MemoryTest> tests_;
  TNetSettings net_;
  TTestSettings defaults_;
  test::MemorySource* source_ = nullptr;
  std::unique_ptr<test::Probe<TServerTransferer>> server_;
  test::Probe<> client_;
  std::unique_ptr<test::Wire> wire_;
  std::vector<int> finished_;
  std::vector<TAnswerReport> answers_;
  std::vector<std::string> sentTexts_;
  std::vector<std::string> chosen_;
};

TEST_F(ServerTest, TestListReplyCarriesOptionsAndTestsWithoutPathsOrPasswords) {
  net_.LogoAdditionField = "Группа"_w;
  net_.QuestFontSize = 14;
  net_.AnswerFontSize = 12;
  net_.BonusSystem = 100;
  net_.AnimateSpeed = 20;
  net_.ShowPreMark = true;
  net_.BackColor = -16777201;
  AddTest("/srv/a.ts2", 1, "pw");
  Start();
  int listed = 0;
  server_->OnListRequested = [&](TConnection) { ++listed; };
  EXPECT_EQ(Request(mkTestList), Z("Группа"_w) + Int(14) + Int(12) + Int(100) + Int(20) +
                                     Bytes({1}) + Int(-16777201) + Z("Тест /srv/a.ts2"_w) +
                                     Z("comment"));
  EXPECT_EQ(listed, 1);
}

TEST_F(ServerTest, QuestionsInOrderAreCutToTheTestAndEndWithByteZero) {
  AddTest("t", 5);
  tests_["t"].Settings.QuestsCount = 10;
  tests_["t"].Settings.QuestsByOrder = true;
  Start(/*useGlobalSettings=*/false);
  const TTestSettings s = Choose(0);
  EXPECT_EQ(s.QuestsCount, 5);
  EXPECT_TRUE(s.QuestsByOrder);
  std::vector<int> order;
  for (int i = 0; i < 5; ++i) {
    order.push_back(AskQuestion());
    Request(mkAnswer, AnswerBytes(1, "x", i, 10 * (i + 1)));
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(finished_.empty());
  EXPECT_EQ(AskQuestion(), -1);
  EXPECT_EQ(finished_, (std::vector<int>{50}));
  ASSERT_EQ(chosen_.size(), 1u);
  EXPECT_EQ(chosen_[0], "t|" + std::string("Тест t"_w) + "|5");
}

TEST_F(ServerTest, RandomOrderAsksEveryQuestionOnce) {
  AddTest("t", 7);
  defaults_.QuestsCount = 7;
  defaults_.QuestsByOrder = false;
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    Rng().Seed(seed);
    Start();
    Choose(0);
    std::vector<int> order;
    for (int q; (q = AskQuestion()) >= 0;) {
      order.push_back(q);
      Request(mkAnswer, AnswerBytes(1, "x", 0, 0));
    }
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  }
}

TEST_F(ServerTest, OutcomesShapeTheRestOfTheAttempt) {
  const struct {
    const char* what;
    std::vector<int> outcomes;  // reported for each question handed out, in turn
    std::vector<int> expected;  // questions handed out
  } cases[] = {
      {"skip comes back last", {1, 2, 1, 1}, {0, 1, 2, 1}},
      {"skip twice", {2, 2, 1, 1, 1}, {0, 1, 2, 0, 1}},
      {"interrupt ends", {3}, {0}},
      {"test time-out ends", {1, 5}, {0, 1}},
      {"question time-out counts as answered", {4, 4, 4}, {0, 1, 2}},
      {"unknown outcome leaves the question", {9, 1, 1, 1}, {0, 0, 1, 2}},
  };
  AddTest("t", 3);
  defaults_.QuestsByOrder = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    Choose(0);
    std::vector<int> handed;
    for (std::size_t i = 0; i < c.outcomes.size(); ++i) {
      handed.push_back(AskQuestion());
      Request(mkAnswer, AnswerBytes(c.outcomes[i], "x", 0, 0));
    }
    EXPECT_EQ(handed, c.expected);
    EXPECT_EQ(AskQuestion(), -1);
  }
}

TEST_F(ServerTest, AQuestionAskedAgainWithoutReportIsTheSame) {
  AddTest("t", 3);
  defaults_.QuestsByOrder = true;
  Start();
  Choose(0);
  EXPECT_EQ(AskQuestion(), 0);
  EXPECT_EQ(AskQuestion(), 0);
}

TEST_F(ServerTest, GlobalSettingsOverrideTheTestsOwn) {
  AddTest("t", 4);
  tests_["t"].Settings.QuestsByOrder = true;
  tests_["t"].Settings.MissedCount = 7;
  defaults_.QuestsByOrder = false;
  defaults_.QuestsCount = 3;
  defaults_.MissedCount = 1;
  Start(/*useGlobalSettings=*/true);
  const TTestSettings s = Choose(0);
  EXPECT_FALSE(s.QuestsByOrder);
  EXPECT_EQ(s.QuestsCount, 3);
  EXPECT_EQ(s.MissedCount, 1);
}

TEST_F(ServerTest, AttemptsWithoutQuestionsAnswerByteZero) {
  AddTest("t", 3, "right");
  AddTest("empty", 0);
  net_.Tests.push_back({"missing", "", "/nowhere.ts2", ""});
  net_.Tests[0].Password = "wrong";  // the test cannot be opened
  defaults_.QuestsCount = 10;
  defaults_.GlobalTimeLimit = 300;
  const std::int32_t indexes[] = {0, 1, 2, 3, -1, INT_MAX, INT_MIN};
  for (std::int32_t index : indexes) {
    SCOPED_TRACE(index);
    Start();
    finished_.clear();
    chosen_.clear();
    const TTestSettings s = Choose(index);
    EXPECT_EQ(s.QuestsCount, 0);
    EXPECT_EQ(s.GlobalTimeLimit, 300) << "the server's default settings apply";
    EXPECT_TRUE(server_->Plan.empty());
    EXPECT_EQ(AskQuestion(), -1);
    // An offered test that fails to open makes an attempt without questions;
    // an index the list does not hold makes none.
    const bool offered = index >= 0 && index < 3;
    EXPECT_EQ(finished_.size(), offered ? 1u : 0u);
    EXPECT_EQ(chosen_.size(), offered ? 1u : 0u);
  }
}

// Requests a client that follows the dialogue never makes in that order
// start no attempt, and an outcome counts only for a question handed out
// and not yet reported, in the attempt it was handed out in.
TEST_F(ServerTest, RequestsOutOfTheirPlaceStartNothingAndMarkNothing) {
  AddTest("t", 4);
  defaults_.QuestsCount = 4;
  defaults_.QuestsByOrder = true;
  Start();
  EXPECT_EQ(Request(mkChooseTest, Int(0)).size(), 20u);
  EXPECT_TRUE(chosen_.empty()) << "no choice without a login";
  EXPECT_EQ(AskQuestion(), -1);
  EXPECT_TRUE(finished_.empty());
  Request(mkAnswer, AnswerBytes(1, "x", 5, 7));
  EXPECT_TRUE(answers_.empty());

  // The first test-taker stops after the third question...
  Choose(0);
  EXPECT_EQ(AskQuestion(), 0);
  Request(mkAnswer, AnswerBytes(1, "a", 1, 1));
  Request(mkAnswer, AnswerBytes(1, "again", 2, 2));  // no question open: ignored
  EXPECT_EQ(AskQuestion(), 1);
  Request(mkAnswer, AnswerBytes(1, "b", 2, 3));
  EXPECT_EQ(AskQuestion(), 2);
  Request(mkAnswer, AnswerBytes(3, "", 2, 4));
  EXPECT_EQ(answers_.size(), 3u);
  // ...and the next one reports an answer before asking: question 2 of the
  // earlier attempt is not marked in the new one.
  Choose(0);
  EXPECT_EQ(server_->CurrentIndex, -1);
  EXPECT_EQ(server_->Seconds, 0);
  Request(mkAnswer, AnswerBytes(1, "early", 99, 9));
  EXPECT_EQ(answers_.size(), 3u);
  std::vector<int> order;
  for (int q; (q = AskQuestion()) >= 0;) {
    order.push_back(q);
    Request(mkAnswer, AnswerBytes(1, "r", 3, 5));
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(finished_, (std::vector<int>{5}));
  // A choice again without a new login starts nothing.
  TPayload again(Request(mkChooseTest, Int(0)));
  EXPECT_EQ(DecodeTestSettings(again).QuestsCount, 0);
  EXPECT_EQ(chosen_.size(), 2u);
}

// The working folder is the test archive's only once a test is chosen: a
// connection that lists, logs in and leaves (or idles) makes no folder.
TEST_F(ServerTest, TheWorkingFolderIsMadeOnlyWhenATestIsChosen) {
  AddTest("a.ts2", 2);
  Start();
  const std::filesystem::path folder = dir_.path() / "_$ORV_NET";
  Request(mkTestList);
  Request(mkLogin, Z("Иванов"_w) + Z("10А"_w));
  EXPECT_FALSE(std::filesystem::exists(folder));
  Choose(0);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_GE(AskQuestion(), 0);  // a question came (in the drawn order)
}

TEST_F(ServerTest, LoginClearsThePlan) {
  AddTest("t", 3);
  Start();
  EXPECT_EQ(AskQuestion(), -1) << "no test chosen yet";
  Choose(0);
  Request(mkAnswer, AnswerBytes(3, "", 0, 0));
  Request(mkLogin, Z("a") + Z("b"));
  Request(mkLogin, Z("c") + Z("d"));
  EXPECT_TRUE(server_->Plan.empty());
  EXPECT_FALSE(server_->Finished);
  EXPECT_EQ(AskQuestion(), -1);
}

// A name from the network reaches windows, logs and records: control
// characters (line breaks that would forge log lines, escapes, bells) are
// dropped, and the text is cut to 250 bytes after that.
TEST(CleanLoginText, DropsControlCharactersAndCutsTo250Bytes) {
  const std::string long300(300, 'x');
  const struct {
    std::string in, out;
  } cases[] = {
      // (Converted at run time: clang 14 fails on these literals of the code
      // page inside a test body.)
      {Utf8ToCp1251("Иванов"), Utf8ToCp1251("Иванов")},
      {"", ""},
      {Utf8ToCp1251("Ива\r\nнов\t"), Utf8ToCp1251("Иванов")},
      {std::string("a\0b", 3) + "\x1b[31m\x7f\x01", "ab[31m"},
      {long300, std::string(250, 'x')},
      {std::string(10, '\n') + long300, std::string(250, 'x')},
      {std::string(250, 'y') + "\r\n", std::string(250, 'y')},
      // Windows-1251 letters are bytes above 127 and are kept.
      {"\xC0\xFF\x98", "\xC0\xFF\x98"},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanLoginText(c.in), c.out) << c.in;
}

TEST_F(ServerTest, TheLoginIsCleanedBeforeAnyoneSeesIt) {
  AddTest("t", 1);
  Start();
  std::vector<std::string> logins;
  server_->OnLogin = [&](TConnection, const std::string& name, const std::string& field) {
    logins.push_back(name);
    logins.push_back(field);
  };
  Request(mkLogin,
          Z(std::string("Петров\r\n12:00 Тест прерван"_w) + std::string(400, 'z')) + Z("\x07"
                                                                                       "9Б"_w));
  ASSERT_EQ(logins.size(), 2u);
  EXPECT_EQ(logins[0].size(), kMaxLoginText);
  EXPECT_EQ(logins[0].substr(0, 30),
            std::string("Петров12:00 Тест прерван"_w) + std::string(6, 'z'));
  EXPECT_EQ(logins[1], "9Б"_w);
}

TEST_F(ServerTest, AnswerReportIsPassedOn) {
  AddTest("t", 2);
  Start();
  Choose(0);
  AskQuestion();
  EXPECT_EQ(Request(mkAnswer, AnswerBytes(1, "Париж"_w, 80, 125)), "");
  ASSERT_EQ(answers_.size(), 1u);
  EXPECT_EQ(answers_[0].Outcome, 1);
  EXPECT_EQ(answers_[0].AnswerText, "Париж"_w);
  EXPECT_EQ(answers_[0].Mark, 80);
  EXPECT_EQ(server_->Seconds, 125);
}

// The question bytes of the question file layout, for a question with one
// answer.
std::string QuestionBytes(const TTestQuestion& q, std::string_view qName, std::string_view aName) {
  const TTestAnswer& a = q.Answers.at(0);
  return test::BE16(unsigned(q.Text.size())) + Bytes({q.Priority}) + test::BE16(q.TimeLimit) +
         Bytes({q.QuestType, 1, 0, 0}) + test::BE16(0) + test::BE16(0) + std::string(qName) +
         q.Text + test::BE16(unsigned(a.Text.size())) + Bytes({a.Prior, 0, 0}) + test::BE16(0) +
         test::BE16(0) + std::string(aName) + a.Text;
}

TEST_F(ServerTest, AttachmentsFollowTheQuestionBytesAndAreDeletedAfterwards) {
  AddTest("t", 1);
  test::MemoryTest& t = tests_["t"];
  TTestQuestion& q = t.Questions[0];
  q.Answers.resize(1);
  q.AttachFile = "ABCDEFGH.JPG";
  q.Answers[0].AttachFile = "ABCDEFGH.WAV";
  t.Files["ABCDEFGH.JPG"] = test::Pattern(2500);
  t.Files["ABCDEFGH.WAV"] = test::Pattern(10, 9);
  Start();
  Choose(0);
  const std::string reply = Request(mkQuestion);
  const std::string expected = Bytes({1}) + QuestionBytes(q, "ABCDEFGH.JPG", "ABCDEFGH.WAV") +
                               Bytes({0x00, 0x00, 0x09, 0xC4}) + test::Pattern(2500) +
                               Bytes({0x00, 0x00, 0x00, 0x0A}) + test::Pattern(10, 9);
  EXPECT_EQ(reply, expected);
  EXPECT_TRUE(fs::is_empty(source_->WorkingFolder()));
  ASSERT_EQ(sentTexts_.size(), 1u);
}

TEST_F(ServerTest, AttachmentsNotSentTravelAsNoAttachment) {
  AddTest("t", 1);
  test::MemoryTest& t = tests_["t"];
  TTestQuestion& q = t.Questions[0];
  q.Answers.resize(1);
  q.AttachFile = "MISSING1.JPG";  // not in the archive
  q.Answers[0].AttachFile = "ZZZZZZZZ.WAV";
  t.Files["ZZZZZZZZ.WAV"] = "abc";
  Start();
  Choose(0);
  const std::string reply = Request(mkQuestion);
  EXPECT_EQ(reply, Bytes({1}) + QuestionBytes(q, "NONONONO.NON", "ZZZZZZZZ.WAV") + Int(3) + "abc");
}

TEST_F(ServerTest, NothingOutsideTheWorkingFolderIsReadOrDeleted) {
  // A source that hands out a path outside its working folder.
  class Escaping : public test::MemorySource {
   public:
    using MemorySource::MemorySource;
    std::string outside;
    bool ReadQuestion(int index, TTestQuestion& q) override {
      MemorySource::ReadQuestion(index, q);
      q.AttachFile = outside;
      return true;
    }
  };
  AddTest("t", 1);
  tests_["t"].Questions[0].Answers.clear();
  tests_["t"].Questions[0].AttachFile = "ABCDEFGH.JPG";
  const fs::path victim = dir_ / "SECRET12.JPG";
  test::WriteFileBytes(victim, "secret");
  auto source = std::make_unique<Escaping>(tests_);
  Escaping* escaping = source.get();
  TServerTransferer server(nullptr, std::move(source));
  server.NetSettings = net_;
  server.SetWorkDir(dir_.path().string());
  escaping->outside = escaping->WorkingFolder() + "../SECRET12.JPG";
  TTestQuestion escaped = tests_["t"].Questions[0];
  escaped.AttachFile = escaping->outside;
  std::string block;
  server.WriteQuestionBlock(escaped, block);
  EXPECT_EQ(block.find("secret"), std::string::npos);
  EXPECT_NE(block.find("NONONONO.NON"), std::string::npos);
  EXPECT_TRUE(fs::exists(victim));
}

TEST_F(ServerTest, ConnectionsSharingACacheSendTheSameBytesReadOnce) {
  // The test file exists on disk, so that its state can be told.
  const std::string file = (dir_ / "cached.ts2").string();
  test::WriteFileBytes(file, "v1");
  AddTest(file, 2);
  tests_[file].Questions[0].AttachFile = "ABCDEFGH.JPG";
  tests_[file].Files["ABCDEFGH.JPG"] = test::Pattern(3000);
  defaults_.QuestsByOrder = true;
  TQuestionCache cache;
  std::vector<std::string> replies;
  std::vector<int> reads;
  auto oneClient = [&] {
    Start();
    server_->Cache = &cache;
    Choose(0);
    replies.push_back(Request(mkQuestion));
    reads.push_back(source_->reads);
  };
  oneClient();
  oneClient();
  EXPECT_EQ(replies[0], replies[1]);
  EXPECT_EQ(reads, (std::vector<int>{1, 0})) << "the second client is served from the cache";
  EXPECT_EQ(sentTexts_.size(), 2u) << "both questions are logged";
  EXPECT_TRUE(fs::is_empty(source_->WorkingFolder()));
  // A changed file is read afresh.
  test::WriteFileBytes(file, "version 2");
  oneClient();
  EXPECT_EQ(reads.back(), 1);
}

// A client never starts a request while a reply is still being sent to it:
// one that does (it withholds the acknowledgement and sends on) is answered
// with the error notice and closed, so nothing piles up in the queue.
TEST_F(ServerTest, ARequestDuringAReplyIsABadPacket) {
  for (int i = 0; i < 40; ++i) {
    AddTest("t" + std::to_string(i), 1);
    net_.Tests.back().Comment = std::string(100, 'c');
  }
  Start();
  server_->Wire();  // the packets are looked at here, not delivered
  server_->ReceivePacket(BuildPacket(0, cpSingle, mkTestList, {}));
  ASSERT_EQ(server_->sent.size(), 1u);
  EXPECT_EQ(server_->QueuedMessages(), 1u) << "the long reply waits for the acknowledgement";
  std::string flood;
  for (int i = 0; i < 1000; ++i) flood += BuildPacket(0, cpSingle, mkQuestion, {});
  server_->ReceivePacket(flood);
  EXPECT_EQ(server_->closes, 1);
  ASSERT_EQ(server_->sent.size(), 2u);
  EXPECT_EQ(static_cast<std::uint8_t>(server_->sent[1][6]), mkError);
  EXPECT_EQ(server_->QueuedMessages(), 0u);
  EXPECT_TRUE(sentTexts_.empty());
}

TEST_F(ServerTest, RequestsAreAcceptedUpToTheRequestCap) {
  AddTest("t", 1);
  Start();
  EXPECT_EQ(server_->MaxIncoming(), TServerTransferer::kDefaultMaxRequest);
  // A long typed answer of several packets is taken...
  Choose(0);
  AskQuestion();
  const std::string longAnswer(5000, 'a');
  Request(mkAnswer, AnswerBytes(1, longAnswer, 1, 1));
  ASSERT_EQ(answers_.size(), 1u);
  EXPECT_EQ(answers_[0].AnswerText, longAnswer);
  // ...one announcing more than the cap is not.
  server_->Wire();
  server_->ReceivePacket(BuildPacket(TServerTransferer::kDefaultMaxRequest + 1, cpFirst, mkLogin,
                                     std::string(1014, 'n')));
  EXPECT_EQ(server_->closes, 1);
}

TEST(FormatAnswerList, QuotesTheQuestionAndListsEachAnswer) {
  TTestQuestion q = test::SimpleQuestion(1, 2);
  q.Text = "Столица?"_w;
  q.Answers[0].Text = "Париж 100%"_w;
  q.Answers[1].Prior = -5;
  EXPECT_EQ(FormatAnswerList(q),
            "\"Столица?\"\r\nОтвет 1 : \"Париж 100%\", приоритет  - [1]\r\n"
            "Ответ 2 : \"A1.1\", приоритет  - [-5]"_w);
  q.Answers.clear();
  EXPECT_EQ(FormatAnswerList(q), "\"Столица?\""_w);
}

}  // namespace
}  // namespace orv
