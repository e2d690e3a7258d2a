#include "net/ServerTransferer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <system_error>

#include "model/QuestionFile.h"
#include "model/Random.h"
#include "net/NetTexts.h"
#include "net/QuestionBlock.h"
#include "net/ResumeExtension.h"
#include "net/ZipTestSource.h"

namespace orv {

namespace fs = std::filesystem;

TServerTransferer::TServerTransferer(TConnection connection)
    : TServerTransferer(connection, std::make_unique<TZipTestSource>()) {}

TServerTransferer::TServerTransferer(TConnection connection, std::unique_ptr<TTestSource> test)
    : TCustomTransferer(connection), test_(std::move(test)) {
  refuseRequestsWhileSending_ = true;
  SetMaxIncoming(kDefaultMaxRequest);
}

TServerTransferer::~TServerTransferer() = default;

void TServerTransferer::SetWorkDir(std::string_view path) {
  TCustomTransferer::SetWorkDir(path);
  // Taken by the test archive when a test is first opened: a connection that
  // never chooses one (an idle or hostile peer) costs no folder work.
  tempBaseSet_ = false;
}

std::string CleanLoginText(std::string_view text) {
  std::string clean;
  clean.reserve(std::min(text.size(), kMaxLoginText));
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) continue;
    clean += c;
    if (clean.size() == kMaxLoginText) break;
  }
  return clean;
}

void TServerTransferer::HandleMessage(std::uint8_t kind) {
  TCustomTransferer::HandleMessage(kind);
  switch (kind) {
    case mkTestList:
      if (TestListReply)
        QueueShared(mkTestList, TestListReply);
      else
        QueueMessage(mkTestList, EncodeTestList(NetSettings));
      if (OnListRequested) OnListRequested(Socket);
      break;
    case mkLogin: {
      const std::string name = CleanLoginText(Received.ReadZString());
      const std::string field = CleanLoginText(Received.ReadZString());
      if (OnLogin) OnLogin(Socket, name, field);
      ClearPlan();
      loggedIn_ = true;
      QueueMessage(mkLogin, {});
      break;
    }
    case mkChooseTest: {
      const std::int32_t index = Received.ReadInt32();
      clientExtended_ = ResumeExtension && ReadResumeTag(Received);
      // A choice needs a login of its own, and a test the list offers:
      // otherwise the client is told there are no questions, and no attempt
      // (and so no record) begins.
      if (!loggedIn_ || index < 0 || static_cast<std::size_t>(index) >= NetSettings.Tests.size()) {
        TTestSettings none = DefaultSettings;
        none.QuestsCount = 0;
        QueueMessage(mkChooseTest, EncodeTestSettings(none));
        break;
      }
      loggedIn_ = false;
      PrepareTest(index);
      BuildPlan();
      TAttemptState held;
      const bool resumed =
          testOpen_ && TakeHeldAttempt && TakeHeldAttempt(Socket, chosenFile_, fileStamp_, held);
      // A client that counts on from where the attempt stood gets the
      // attempt's own settings and where it stood; any other gets what is
      // left of it and counts from zero.
      const bool exact = resumed && clientExtended_ && held.Exact;
      if (resumed) ResumeFrom(held, exact);
      attempt_ = true;
      if (exact) {
        const std::int32_t answered = static_cast<std::int32_t>(std::count_if(
            Plan.begin(), Plan.end(), [](const TQuestSlot& s) { return s.State == qsAnswered; }));
        const std::int32_t allowance = SkipAllowance();
        TResumeBlock block;
        block.Answered = answered;
        block.Mark = held.Mark;
        block.PrioritySurplus = held.PrioritySurplus;
        block.ScoreSum = held.ScoreSum;
        block.SkipsLeft = allowance < 0 ? -1 : std::max(0, allowance - held.SkipsUsed);
        block.ElapsedSeconds = Seconds;
        block.LimitSecondsLeft = WholeTestLimit() ? Settings.GlobalTimeLimit - Seconds : -1;
        if (held.QuestionOpen && held.OpenLimit > 0)
          block.QuestionSecondsLeft =
              std::max(1, held.OpenLimit - held.OpenSeconds - std::max(0, BreakSeconds));
        block.BreakSeconds = std::max(0, BreakLength);
        block.BreakCounts = BreakSeconds > 0;
        block.Log = held.ClientLog;
        std::string reply = EncodeTestSettings(Settings);
        AppendResumeBlock(reply, block);
        QueueMessage(mkChooseTest, std::move(reply));
        if (OnAttemptResumed) OnAttemptResumed(Socket);
        break;
      }
      if (resumed) {
        // The client starts its own count: it is told what is left of the
        // questions, of a whole-test limit and of the skips.
        TTestSettings left = Settings;
        left.QuestsCount = static_cast<std::int32_t>(std::count_if(
            Plan.begin(), Plan.end(), [](const TQuestSlot& s) { return s.State != qsAnswered; }));
        if (left.TimeLimitForAlTest && left.GlobalTimeLimit >= 1)
          left.GlobalTimeLimit = std::max(1, left.GlobalTimeLimit - baseSeconds_);
        const std::int32_t allowance = SkipAllowance();
        if (allowance >= 0) left.MissedCount = std::max(0, allowance - skipsUsed_);
        QueueMessage(mkChooseTest, EncodeTestSettings(left));
        if (OnAttemptResumed) OnAttemptResumed(Socket);
        break;
      }
      QueueMessage(mkChooseTest, EncodeTestSettings(Settings));
      if (OnTestChosen) {
        const std::string caption = testOpen_ ? test_->GetCaption() : std::string();
        const std::string info = testOpen_ ? test_->GetTestInfo() : std::string();
        OnTestChosen(Socket, chosenFile_, caption, info, Settings.QuestsCount);
      }
      break;
    }
    case mkQuestion: {
      CurrentIndex = attempt_ ? NextPlanIndex() : -1;
      questionOpen_ = CurrentIndex >= 0;
      if (CurrentIndex < 0) {
        QueueMessage(mkQuestion, std::string(1, '\0'));
        if (attempt_) {
          attempt_ = false;
          if (OnTestFinished) OnTestFinished(Socket, Seconds);
        }
        break;
      }
      priority_ = 0;
      if (NowSeconds) sentAt_ = NowSeconds();
      const std::string key =
          fileStamp_.empty() ? std::string() : fileStamp_ + "#" + std::to_string(CurrentIndex);
      const TQuestionCache::Entry* cached = Cache && !key.empty() ? Cache->Find(key) : nullptr;
      if (cached == nullptr) {
        TTestQuestion q;
        const bool read = test_->ReadQuestion(CurrentIndex, q);  // sent as far as it was read
        std::string reply(1, '\1');
        WriteQuestionBlock(q, reply);
        TQuestionCache::Entry entry{std::make_shared<const std::string>(std::move(reply)),
                                    q.Text,
                                    q.Priority,
                                    FormatAnswerList(q),
                                    q.TimeLimit,
                                    q.QuestType};
        priority_ = entry.Priority;
        openLimit_ = QuestionLimit(entry.TimeLimit, entry.QuestType);
        if (Cache && read && !key.empty()) {
          Cache->Add(key, std::move(entry));
          cached = Cache->Find(key);
        } else {
          QueueShared(mkQuestion, entry.Reply);
          if (OnQuestionSent) OnQuestionSent(Socket, entry.Text, entry.Priority, entry.AnswerList);
          break;
        }
      }
      // Copies: the events may run code that changes the cache.
      const TQuestionCache::Entry entry = *cached;
      priority_ = entry.Priority;
      openLimit_ = QuestionLimit(entry.TimeLimit, entry.QuestType);
      QueueShared(mkQuestion, entry.Reply);
      if (OnQuestionSent) OnQuestionSent(Socket, entry.Text, entry.Priority, entry.AnswerList);
      break;
    }
    case mkAnswer: {
      const TAnswerReport r = DecodeAnswer(Received);
      const std::optional<TAnswerTally> tally =
          ResumeExtension ? ReadAnswerTally(Received) : std::nullopt;
      // An outcome counts for the question handed out last and not yet
      // reported; the end of the attempt counts while the attempt runs.
      // Anything else is answered and otherwise ignored.
      bool taken = false;
      switch (r.Outcome) {
        case arAnswered:
        case arQuestTimeOut:
          taken = questionOpen_;
          if (taken) {
            MarkCurrent(qsAnswered);
            liveWeight_ += std::max(0, priority_);
          }
          break;
        case arSkipped:
          // How often one may skip is the client's to enforce; the count
          // goes to a client that continues the attempt.
          taken = questionOpen_;
          if (taken) {
            MarkCurrent(qsSkipped);
            ++skipsUsed_;
          }
          break;
        case arInterrupted:
        case arTestTimeOut:
          taken = attempt_ && !Finished;
          if (taken) Finished = true;
          break;
        default: break;
      }
      if (taken) {
        questionOpen_ = false;
        openBefore_ = 0;
        Seconds = baseSeconds_ + r.Seconds;
        liveMark_ = r.Mark;
        if (tally && tallyExact_) {
          scoreSum_ = tally->ScoreSum;
          prioritySurplus_ = tally->PrioritySurplus;
          clientLog_ += tally->LogAdded;
        } else {
          tallyExact_ = false;
        }
        if (OnAnswer) OnAnswer(Socket, r.Outcome, CombinedMark(), r.AnswerText);
      }
      QueueMessage(mkAnswer, {});
      break;
    }
    default: break;
  }
}

TAttemptState TServerTransferer::AttemptState() const {
  TAttemptState s;
  s.ChosenFile = chosenFile_;
  s.FileStamp = fileStamp_;
  s.Settings = Settings;
  s.Plan = Plan;
  s.Finished = Finished;
  const std::int32_t open = questionOpen_ ? OpenSeconds() : 0;
  s.Seconds = Seconds + open;
  s.Mark = CombinedMark();
  s.Weight = baseWeight_ + liveWeight_;
  s.SkipsUsed = skipsUsed_;
  s.QuestionOpen = questionOpen_;
  s.OpenSeconds = questionOpen_ ? openBefore_ + open : 0;
  s.OpenLimit = questionOpen_ ? openLimit_ : -1;
  s.Exact = clientExtended_ && tallyExact_;
  s.ScoreSum = scoreSum_;
  s.PrioritySurplus = prioritySurplus_;
  s.ClientLog = clientLog_;
  return s;
}

std::int32_t TServerTransferer::OpenSeconds() const {
  if (!NowSeconds) return 0;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      NowSeconds() - sentAt_, 0, std::numeric_limits<std::int32_t>::max()));
}

bool TServerTransferer::WholeTestLimit() const {
  return Settings.GlobalTimeLimit >= 1 && Settings.TimeLimitForAlTest;
}

// A question's own limit as the client sets it; -1: none (or the whole
// test's limit runs instead).
std::int32_t TServerTransferer::QuestionLimit(int timeLimit, std::uint8_t questType) const {
  if (WholeTestLimit()) return -1;
  std::int32_t limit = -1;
  if (Settings.GlobalTimeLimit == -1)
    limit = timeLimit;
  else if (Settings.GlobalTimeLimit != 0)
    limit = Settings.NoLimitForInput && questType == qtInput ? -1 : Settings.GlobalTimeLimit;
  return limit > 0 ? limit : -1;
}

// Skips the client allows in this attempt; -1: unlimited.
std::int32_t TServerTransferer::SkipAllowance() const {
  if (Settings.MissedCount < 0) return -1;
  return std::min(Settings.MissedCount, std::max(0, Settings.QuestsCount));
}

void TServerTransferer::ResetTally() {
  tallyExact_ = clientExtended_;
  scoreSum_ = 0;
  prioritySurplus_ = 0;
  clientLog_.clear();
  skipsUsed_ = 0;
  openBefore_ = 0;
  openLimit_ = -1;
}

void TServerTransferer::ResumeFrom(const TAttemptState& state, bool exact) {
  Settings = state.Settings;
  Plan = state.Plan;
  Finished = state.Finished;
  CurrentIndex = -1;
  questionOpen_ = false;  // an open question is still qsNew or qsSkipped: it is asked again
  baseMark_ = state.Mark;
  baseWeight_ = state.Weight;
  skipsUsed_ = state.SkipsUsed;
  openBefore_ = state.QuestionOpen ? state.OpenSeconds : 0;
  const std::int32_t seconds = state.Seconds + std::max(0, BreakSeconds);
  if (exact) {
    // The client is told the sums and the seconds: what it reports from now
    // on is the whole attempt's.
    baseSeconds_ = 0;
    liveMark_ = state.Mark;
    resumed_ = false;
    tallyExact_ = true;
    scoreSum_ = state.ScoreSum;
    prioritySurplus_ = state.PrioritySurplus;
    clientLog_ = state.ClientLog;
  } else {
    baseSeconds_ = seconds;
    resumed_ = true;
    tallyExact_ = false;  // the client counts its part from zero
  }
  Seconds = seconds;
}

// The client of a continued attempt reports the mean of its own answers
// only; the mark of the whole attempt is the mean of both parts, each
// weighted by the priorities of its answered questions.
std::int32_t TServerTransferer::CombinedMark() const {
  if (!resumed_ || baseWeight_ <= 0) return liveMark_;
  if (liveWeight_ <= 0) return baseMark_;
  const long double sum = static_cast<long double>(baseMark_) * baseWeight_ +
                          static_cast<long double>(liveMark_) * liveWeight_;
  return static_cast<std::int32_t>(std::llround(sum / (baseWeight_ + liveWeight_)));
}

void TServerTransferer::PrepareTest(std::int32_t index) {
  Settings = DefaultSettings;
  testOpen_ = false;
  testQuestCount_ = 0;
  chosenFile_.clear();
  fileStamp_.clear();
  // An index the offered list does not hold gives an attempt with no
  // questions, as a test that cannot be opened does.
  if (index >= 0 && static_cast<std::size_t>(index) < NetSettings.Tests.size()) {
    const TAvailableTest& t = NetSettings.Tests[static_cast<std::size_t>(index)];
    chosenFile_ = t.FileName;
    if (!tempBaseSet_) {
      test_->SetTempBase(WorkDir);
      tempBaseSet_ = true;
    }
    testOpen_ = test_->Open(t.FileName, t.Password);
    std::error_code ec;
    const auto size = fs::file_size(t.FileName, ec);
    const auto time = ec ? fs::file_time_type{} : fs::last_write_time(t.FileName, ec);
    if (testOpen_ && !ec)
      fileStamp_ = t.FileName + "|" + std::to_string(size) + "|" +
                   std::to_string(time.time_since_epoch().count()) + "|" + t.Password;
    if (testOpen_) {
      testQuestCount_ = std::max(0, test_->QuestCount());
      if (!UseGlobalSettings) test_->ReadSettings(Settings);
    }
  }
  Settings.QuestsCount = std::min(testQuestCount_, Settings.QuestsCount);
}

void TServerTransferer::BuildPlan() {
  Finished = false;
  CurrentIndex = -1;
  Seconds = 0;
  baseSeconds_ = baseMark_ = baseWeight_ = liveWeight_ = liveMark_ = 0;
  resumed_ = false;
  questionOpen_ = false;
  ResetTally();
  Plan.assign(static_cast<std::size_t>(std::max(0, Settings.QuestsCount)), TQuestSlot{});
  const std::int32_t count = testQuestCount_;
  if (count <= 0) {
    Plan.clear();
    return;
  }
  std::int32_t next = StartIndex;
  for (TQuestSlot& slot : Plan) {
    if (Settings.QuestsByOrder) {
      if (next >= count) next = 0;
      slot.QuestIndex = next++;
    } else {
      auto taken = [&](std::int32_t i) {
        return std::any_of(Plan.begin(), Plan.end(),
                           [i](const TQuestSlot& s) { return s.QuestIndex == i; });
      };
      std::int32_t drawn;
      do {
        drawn = static_cast<std::int32_t>(Rng().Below(static_cast<std::uint32_t>(count)));
      } while (taken(drawn));
      slot.QuestIndex = drawn;
    }
    slot.State = qsNew;
  }
}

std::int32_t TServerTransferer::NextPlanIndex() const {
  if (Finished) return -1;
  for (TQuestState wanted : {qsNew, qsSkipped})
    for (const TQuestSlot& s : Plan)
      if (s.State == wanted) return s.QuestIndex;
  return -1;
}

void TServerTransferer::MarkCurrent(TQuestState state) {
  for (TQuestSlot& s : Plan)
    if (s.QuestIndex == CurrentIndex) {
      s.State = state;
      return;
    }
}

void TServerTransferer::ClearPlan() {
  Finished = false;
  Plan.clear();
  CurrentIndex = -1;
  Seconds = 0;
  attempt_ = false;
  questionOpen_ = false;
  baseSeconds_ = baseMark_ = baseWeight_ = liveWeight_ = liveMark_ = 0;
  resumed_ = false;
  clientExtended_ = false;
  ResetTally();
}

namespace {

// The extracted copy of an attachment, when it is a file of the working
// folder: only such files are read, sent and deleted.
bool InFolder(const std::string& path, const std::string& folder) {
  if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0)
    return false;
  const std::string name = path.substr(folder.size());
  return IsBareAttachName(name);
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  char buffer[1024];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > kMaxMessageSize) return false;
  }
  return !in.bad();
}

}  // namespace

void TServerTransferer::WriteQuestionBlock(const TTestQuestion& q, std::string& out) {
  const std::string folder = test_->WorkingFolder();
  struct Attachment {
    int Owner;
    std::string Path;
    std::string Data;
    bool Sent = false;
  };
  std::vector<Attachment> items;
  auto add = [&](int owner, const std::string& path) {
    if (path != kNoAttachFile) items.push_back({owner, path, {}});
  };
  add(-1, q.AttachFile);
  for (std::size_t i = 0; i < q.Answers.size(); ++i)
    add(static_cast<int>(i), q.Answers[i].AttachFile);

  // Every file is read before any is deleted. An attachment that is not sent
  // (its file is missing, it is not a 12-character name in the working
  // folder, or the message would grow past what a peer accepts) travels as
  // "NONONONO.NON", so the client never expects data that does not come.
  std::size_t total = out.size() + kQuestionHeaderSize + q.Text.size();
  for (const TTestAnswer& a : q.Answers) total += kAnswerHeaderSize + a.Text.size();
  std::vector<int> dropped;
  for (Attachment& a : items) {
    const std::string name = a.Path.size() >= 12 ? a.Path.substr(a.Path.size() - 12) : a.Path;
    a.Sent = name.size() == 12 && InFolder(a.Path, folder) && ReadWholeFile(a.Path, a.Data) &&
             total + 4 + a.Data.size() <= kMaxMessageSize;
    if (a.Sent)
      total += 4 + a.Data.size();
    else
      dropped.push_back(a.Owner);
  }
  std::string header;
  if (EncodeQuestionHeader(q, dropped, header)) {
    out += header;
    for (const Attachment& a : items) {
      if (!a.Sent) continue;
      AppendInt32(out, static_cast<std::int32_t>(a.Data.size()));
      out += a.Data;
    }
  }
  // A question too large for the question layout cannot come from an
  // archive; should one appear, the reply carries the presence byte alone
  // and the client fails that request rather than misread it.
  for (const Attachment& a : items) {
    std::error_code ec;
    if (InFolder(a.Path, folder)) fs::remove(a.Path, ec);
  }
}

const TQuestionCache::Entry* TQuestionCache::Find(const std::string& key) const {
  const auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

void TQuestionCache::Add(const std::string& key, Entry entry) {
  const std::size_t size = entry.Reply->size() + key.size();
  if (bytes_ + size > kMaxBytes) {
    entries_.clear();  // the replies still being sent keep their own bytes
    bytes_ = 0;
  }
  bytes_ += size;
  entries_[key] = std::move(entry);
}

std::string FormatAnswerList(const TTestQuestion& q) {
  std::string out = "\"" + q.Text + "\"";
  for (std::size_t i = 0; i < q.Answers.size(); ++i) {
    out += "\r\n";
    out += FormatText(texts::kAnswerListLine, static_cast<int>(i + 1), q.Answers[i].Text,
                      static_cast<int>(q.Answers[i].Prior));
  }
  return out;
}

}  // namespace orv
