#pragma once
// The server's side of the dialogue with one client: hands out the offered
// tests, takes the test-taker's name, opens the chosen test and plans its
// questions, sends each question with its attachment files and takes each
// outcome. The plan lives here, so the client never decides the order.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/CustomTransferer.h"
#include "net/TestSource.h"
#include "session/SessionTypes.h"

namespace orv {

// Replies to mkQuestion shared by the connections of one server: a question
// block is built once per test file, its state on disk and question, and all
// clients asking for it are sent the same bytes, so a thousand clients in the
// same test do not hold a thousand copies of its pictures.
class TQuestionCache {
 public:
  struct Entry {
    std::shared_ptr<const std::string> Reply;
    std::string Text;
    int Priority = 0;
    std::string AnswerList;
    int TimeLimit = 0;  // the question's own limit
    std::uint8_t QuestType = 0;
  };
  // The stamp tells one state of a file from another (size and time).
  const Entry* Find(const std::string& key) const;
  void Add(const std::string& key, Entry entry);
  std::size_t Bytes() const { return bytes_; }

  // Beyond this the cache starts afresh.
  static constexpr std::size_t kMaxBytes = 256u * 1024u * 1024u;

 private:
  std::map<std::string, Entry> entries_;
  std::size_t bytes_ = 0;
};

// The longest name or additional field a client's login keeps.
inline constexpr std::size_t kMaxLoginText = 250;

// A text of a client's login as the server keeps it: control characters
// (bytes below 32 and 127) removed, then cut to kMaxLoginText bytes. A name
// comes from any peer on the network and goes into windows, logs and records.
std::string CleanLoginText(std::string_view text);

// What a connection's transferer knows of a running attempt, kept by the
// server when the connection drops so that a new connection of the same
// test-taker can take the attempt over.
struct TAttemptState {
  std::string ChosenFile;
  std::string FileStamp;  // the test file's state when it was opened; empty: unknown
  TTestSettings Settings;
  std::vector<TQuestSlot> Plan;
  bool Finished = false;
  // The attempt's seconds so far: those the client reported last, and the
  // time the question that was open at the drop had stood on the screen.
  std::int32_t Seconds = 0;
  std::int32_t Mark = 0;    // the running mark so far
  std::int32_t Weight = 0;  // the priorities of the questions the mark is made of
  std::int32_t SkipsUsed = 0;
  // A question went out and its outcome never came: it is asked again, its
  // own limit (-1: none) less the seconds it already stood.
  bool QuestionOpen = false;
  std::int32_t OpenSeconds = 0;
  std::int32_t OpenLimit = -1;
  // Every report of the attempt carried the client's tally
  // (ResumeExtension.h): the sums and log below are the whole attempt's, and
  // an extended client can go on with them exactly.
  bool Exact = false;
  long double ScoreSum = 0;
  std::int32_t PrioritySurplus = 0;
  std::string ClientLog;
};

class TServerTransferer : public TCustomTransferer {
 public:
  using ConnectionEvent = std::function<void(TConnection)>;
  using LoginEvent =
      std::function<void(TConnection, const std::string& name, const std::string& additionField)>;
  using QuestionSentEvent = std::function<void(TConnection, const std::string& text, int priority,
                                               const std::string& answerList)>;
  using AnswerEvent =
      std::function<void(TConnection, int outcome, int mark, const std::string& answerText)>;
  using TestFinishedEvent = std::function<void(TConnection, int seconds)>;
  using TestChosenEvent =
      std::function<void(TConnection, const std::string& fileName, const std::string& title,
                         const std::string& rawComment, int questCount)>;

  // Tests are read from test archives.
  explicit TServerTransferer(TConnection connection);
  // The transferer owns the test source.
  TServerTransferer(TConnection connection, std::unique_ptr<TTestSource> test);
  ~TServerTransferer() override;

  bool Finished = false;
  std::int32_t StartIndex = 0;
  std::int32_t CurrentIndex = -1;
  std::vector<TQuestSlot> Plan;
  bool UseGlobalSettings = true;
  TTestSettings DefaultSettings;

  ConnectionEvent OnListRequested;
  LoginEvent OnLogin;
  QuestionSentEvent OnQuestionSent;
  AnswerEvent OnAnswer;
  TestFinishedEvent OnTestFinished;
  TestChosenEvent OnTestChosen;
  // Asked on a test choice: a held attempt of this test-taker in the test
  // (file and its state) is handed over and continued instead of a new one.
  std::function<bool(TConnection, const std::string& file, const std::string& stamp,
                     TAttemptState& state)>
      TakeHeldAttempt;
  // The choice continued a held attempt (after the reply went out).
  ConnectionEvent OnAttemptResumed;

  // Shared by the connections of a server; none: every question is read.
  TQuestionCache* Cache = nullptr;
  // The mkTestList reply, built once for the connections that share the same
  // offers; none: built from NetSettings for each request.
  std::shared_ptr<const std::string> TestListReply;

  // The largest request a client sends: a login or a typed answer, never
  // media.
  static constexpr std::uint32_t kDefaultMaxRequest = 64u * 1024u;

  TTestSource& Test() { return *test_; }

  // A test was chosen and the attempt has not ended.
  bool InAttempt() const { return attempt_; }
  // A question went out and its outcome has not come.
  bool QuestionOpen() const { return questionOpen_; }
  // The running attempt's state, to be kept when the connection drops.
  TAttemptState AttemptState() const;
  // The seconds of a break that count against the limits of the attempt a
  // choice continues; set by the owner before TakeHeldAttempt answers.
  std::int32_t BreakSeconds = 0;
  // The whole length of that break, counted or not.
  std::int32_t BreakLength = 0;
  // The server continues an attempt exactly for a client that asks so
  // (ResumeExtension.h). Off: the documented messages alone.
  bool ResumeExtension = true;
  // Seconds of a steady clock: how long an open question stood before a
  // drop. None: not measured.
  std::function<std::int64_t()> NowSeconds;

  void HandleMessage(std::uint8_t kind) override;
  void SetWorkDir(std::string_view path) override;

  void PrepareTest(std::int32_t index);
  void BuildPlan();
  std::int32_t NextPlanIndex() const;
  void MarkCurrent(TQuestState state);
  void ClearPlan();
  // Appends the question block; the extracted attachment files are deleted.
  void WriteQuestionBlock(const TTestQuestion& q, std::string& out);

 private:
  std::unique_ptr<TTestSource> test_;
  bool testOpen_ = false;
  bool tempBaseSet_ = false;  // the test archive has taken WorkDir
  std::int32_t testQuestCount_ = 0;
  std::string chosenFile_;
  std::string fileStamp_;      // the chosen file's state when it was opened
  bool loggedIn_ = false;      // a login not yet followed by a test choice
  bool attempt_ = false;       // a test was chosen and the attempt has not ended
  bool questionOpen_ = false;  // a question went out and its outcome has not come
  std::int32_t priority_ = 0;  // of the question that went out last
  // A continued attempt: the seconds, mark and weight before this
  // connection; the client counts its own from zero.
  std::int32_t baseSeconds_ = 0;
  std::int32_t baseMark_ = 0;
  std::int32_t baseWeight_ = 0;
  std::int32_t liveWeight_ = 0;  // priorities of the questions answered on this connection
  std::int32_t liveMark_ = 0;    // the mark the client reported last
  bool resumed_ = false;         // the attempt continues a held one
  // The client asked for the resume extension with its choice.
  bool clientExtended_ = false;
  // Every report of this attempt carried the client's tally.
  bool tallyExact_ = false;
  long double scoreSum_ = 0;
  std::int32_t prioritySurplus_ = 0;
  std::string clientLog_;
  std::int32_t skipsUsed_ = 0;
  std::int64_t sentAt_ = 0;      // NowSeconds when the open question went out
  std::int32_t openLimit_ = -1;  // its own limit
  std::int32_t openBefore_ = 0;  // seconds it stood before a break (asked again)

  void ResumeFrom(const TAttemptState& state, bool exact);
  void ResetTally();
  std::int32_t CombinedMark() const;
  std::int32_t SkipAllowance() const;
  bool WholeTestLimit() const;
  std::int32_t QuestionLimit(int timeLimit, std::uint8_t questType) const;
  std::int32_t OpenSeconds() const;
};

// The question and its answers as the server's log shows them.
std::string FormatAnswerList(const TTestQuestion& q);

}  // namespace orv
