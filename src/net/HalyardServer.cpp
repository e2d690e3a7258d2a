/*
 * Keeps one client's screen log and statistics record through an attempt, and the list of socket
 * connections that routes socket events to each connection's transferer and the transferer's
 * events back to that client's model. Connect builds an entry and wires its transferer's callbacks
 * to lambdas that look the entry up again by socket. DataReceived and HoldInput run the transferer
 * inside Guarded, so a disconnection reported during that call waits until the outermost call
 * returns. When a connection drops mid-attempt, Remove may keep the attempt in a held list;
 * TakeHeld hands it to a new connection of the same test-taker, while Tick, StoreHeldNow,
 * StoreHeld and ResetAll store held attempts as broken off. Finished and abandoned attempts go
 * both to the store and to the session list.
 */
#include "net/HalyardServer.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <iterator>

#include "model/UtilsUnit.h"
#include "net/HalyardTexts.h"
#include "session/SessionTypes.h"

namespace orv {

namespace {

// The record's log and the screen log show the same time form.
std::string TimeNow() {
  return StatTimeText(CurrentClock().Now());
}

std::string FirstLine(const std::string& text) {
  // Cuts at the first CRLF; with none, find gives npos and substr keeps the whole text, so an
  // event carries only a line's first row.
  return text.substr(0, text.find("\r\n"));
}

}  // namespace

// --- TClientModel ---

void TClientModel::Line(TLogColour colour, bool bullet, std::string text) {
  // The line is kept before the callback runs, so a handler reading Screen() already sees it;
  // back() is the element just pushed.
  screen_.push_back({colour, bullet, std::move(text)});
  if (OnScreenLine) OnScreenLine(screen_.back());
}

void TClientModel::ClearScreen() {
  screen_.clear();
  if (OnScreenCleared) OnScreenCleared();
}

void TClientModel::Notice(const std::string& text) {
  Line(TLogColour::Red, true, text);
}

void TClientModel::AppendLog(const std::string& text) {
  // Each entry is prefixed with CRLF and the clock text, so entries are separated without a
  // trailing break.
  record_.LogOfTest += "\r\n" + TimeNow() + " " + text;
}

void TClientModel::ShowConnected(const std::string& descr) {
  descr_ = descr;
  caption_ = descr;
  ClearScreen();
  Line(TLogColour::Grey, false, FormatText(texts::kClientConnected, descr));
}

void TClientModel::SetDescr(const std::string& descr) {
  // The caption follows the description only while it still equals the old one; after StartAttempt
  // set it to name plus description, it keeps the old text. The record's host changes only once a
  // name was recorded or an attempt is running.
  if (caption_ == descr_) caption_ = descr;
  descr_ = descr;
  if (!record_.FIO.empty() || running_) record_.HostName = descr;
}

void TClientModel::ShowWaiting() {
  caption_ = descr_;
  ClearScreen();
  Line(TLogColour::Normal, false, std::string(texts::kClientWaiting));
}

void TClientModel::StartAttempt(const std::string& name, const std::string& additionField) {
  // A new record: nothing of the previous attempt on this connection carries
  // over, so a connection lost before the first answer records a mark and
  // duration of 0.
  record_ = TStatItem{};
  record_.FIO = name;
  record_.OtherInf = additionField;
  // The option is written as decimal text, e.g. 500 becomes "500".
  record_.BonusSys = std::to_string(bonusSystem_);
  const LocalDateTime now = CurrentClock().Now();
  record_.DateOfTest = StatDateText(now);
  record_.TimeOfTest = "0";
  record_.Mark = "0";
  record_.HostName = descr_;
  record_.Interrupt = std::string(YesNoText(false));
  name_ = name;
  AppendLog(std::string(texts::kRecordStart));
  // E.g. name "Ivanov" on a connection described as D gives the caption "Ivanov D".
  caption_ = name + " " + descr_;
  ClearScreen();
  Line(TLogColour::Green, true, FormatText(texts::kScreenLoggedIn, TimeNow(), name, additionField));
}

void TClientModel::LogTestChosen(const std::string& title, std::int32_t count) {
  // asked_ restarts so this test's questions are numbered from 1.
  running_ = true;
  questionCount_ = count;
  asked_ = 0;
  record_.TestName = title;
  Line(TLogColour::Green, true, FormatText(texts::kScreenTestChosen, TimeNow(), title));
  Line(TLogColour::Normal, false, "");
}

void TClientModel::LogQuestion(const std::string& text, const std::string& answerList,
                               std::int32_t priority) {
  AppendLog(FormatText(texts::kRecordQuestion, text));
  AppendLog(FormatText(texts::kRecordPriority, static_cast<int>(priority)));
  // Counted before the screen line, so the first question shows as 1 of questionCount_, e.g. 1 of
  // 20.
  ++asked_;
  Line(TLogColour::Blue, true,
       FormatText(texts::kScreenQuestion, TimeNow(), static_cast<int>(asked_),
                  static_cast<int>(questionCount_), static_cast<int>(priority)));
  Line(TLogColour::Blue, false, answerList);
}

void TClientModel::LogAnswer(std::uint8_t outcome, const std::string& answerText,
                             std::int32_t mark) {
  // The mark is written for every outcome, even an unknown one that leaves at default with no log
  // or screen line.
  record_.Mark = std::to_string(mark);
  const std::string time = TimeNow();
  // Answered and question time-out log the answer text and the preliminary mark; the other
  // outcomes only note the event, and interrupted also marks the record.
  switch (outcome) {
    case arAnswered:
    case arQuestTimeOut:
      AppendLog(FormatText(texts::kRecordAnswer, answerText));
      AppendLog(FormatText(texts::kRecordPreMark, static_cast<int>(mark)));
      Line(TLogColour::Red, true, FormatText(texts::kScreenAnswer, time));
      Line(TLogColour::Red, false, answerText);
      Line(TLogColour::Red, false, FormatText(texts::kScreenPreMark, static_cast<int>(mark)));
      break;
    case arSkipped:
      AppendLog(std::string(texts::kRecordSkipped));
      Line(TLogColour::Red, true, FormatText(texts::kScreenSkipped, time));
      break;
    case arInterrupted:
      AppendLog(std::string(texts::kRecordInterrupted));
      record_.Interrupt = std::string(YesNoText(true));
      Line(TLogColour::Red, true, FormatText(texts::kScreenInterrupted, time));
      break;
    case arTestTimeOut:
      AppendLog(std::string(texts::kRecordTestTimeOut));
      Line(TLogColour::Red, true, FormatText(texts::kScreenTestTimeOut, time));
      break;
    default: return;
  }
  // A blank line closes each known outcome, separating it from the next question.
  Line(TLogColour::Normal, false, "");
}

void TClientModel::FinishAttempt(std::int32_t seconds) {
  // Only a running attempt ends here: a client asking for questions outside
  // an attempt, or again after its end, makes no further record.
  if (!running_) return;
  record_.TimeOfTest = StatDurationText(seconds);
  running_ = false;
  // past_ must be built before ShowWaiting clears screen_, or the attempt's lines would be lost
  // from the past sessions.
  past_ += "\r\n\r\n" + name_;
  for (const TScreenLine& line : screen_) past_ += "\r\n" + line.Text;
  ShowWaiting();
  // Stored first, then added to the session statistics; each callback may be unset.
  if (SaveStatItem) SaveStatItem(record_);
  if (AddToSession) AddToSession(record_);
}

// Unlike FinishAttempt, the screen stays and past_ gets nothing; OnLogin calls StartAttempt next,
// which replaces record_.
void TClientModel::AbandonAttempt(std::int32_t seconds) {
  if (!running_) return;
  AppendLog(std::string(texts::kRecordInterrupted));
  record_.Interrupt = std::string(YesNoText(true));
  record_.TimeOfTest = StatDurationText(seconds);
  running_ = false;
  if (SaveStatItem) SaveStatItem(record_);
  if (AddToSession) AddToSession(record_);
}

void TClientModel::ConnectionLost(std::int32_t seconds) {
  // Only the store is told, not the session list; the interruption field holds the connection-lost
  // text instead of the yes/no text.
  if (!running_) return;
  running_ = false;
  record_.Interrupt = std::string(texts::kConnectionLost);
  record_.TimeOfTest = StatDurationText(seconds);
  if (SaveStatItem) SaveStatItem(record_);
}

// running_ is not checked here; Remove calls this only when Running() is true. The record is
// returned with its log note, and nothing is stored.
TStatItem TClientModel::HoldAttempt() {
  AppendLog(std::string(texts::kConnectionLost));
  running_ = false;
  return record_;
}

void TClientModel::ResumeAttempt(const TStatItem& record, const std::vector<TScreenLine>& screen,
                                 std::int32_t questionCount, std::int32_t asked,
                                 std::int32_t breakSeconds) {
  record_ = record;
  name_ = record.FIO;
  questionCount_ = questionCount;
  asked_ = asked;
  running_ = true;
  // descr_ is now the new connection's description, not the one that dropped.
  caption_ = record.FIO + " " + descr_;
  AppendLog(FormatText(texts::kRecordResumed, static_cast<int>(breakSeconds)));
  ClearScreen();
  // While replaying_ is set, the handler wired in Connect skips the old lines as events;
  // OnScreenLine still receives them so a view can redraw.
  replaying_ = true;
  for (const TScreenLine& line : screen) Line(line.Colour, line.Bullet, line.Text);
  replaying_ = false;
  Line(TLogColour::Green, true,
       FormatText(texts::kScreenResumed, TimeNow(), record.TestName,
                  static_cast<int>(breakSeconds)));
  Line(TLogColour::Normal, false, "");
}

namespace {

std::string GraceText(std::int32_t seconds) {
  // Whole minutes use the minute form: 120 gives 2 minutes, 90 stays 90 seconds.
  return seconds % 60 == 0 ? FormatText(texts::kGraceMinutes, static_cast<int>(seconds / 60))
                           : FormatText(texts::kGraceSeconds, static_cast<int>(seconds));
}

}  // namespace

// --- TConnectionList ---

TConnectionList::TConnectionList(THalyardOptions options) : options_(std::move(options)) {
  MakeTransferer = [](TConnection c) { return std::make_unique<TServerTransferer>(c); };
  // A steady clock does not jump when the wall clock is changed, so grace periods measure real
  // elapsed time.
  NowSeconds = [] {
    return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
  };
}

std::int64_t TConnectionList::Now() const {
  // With NowSeconds unset every time reads 0, so elapsed times stay 0.
  return NowSeconds ? NowSeconds() : 0;
}

TConnectionList::~TConnectionList() = default;

TConnectionInfo* TConnectionList::Find(TConnection socket) {
  const auto it = index_.find(socket);
  // The pointer stays valid until that entry is erased; std::list keeps element addresses across
  // other insertions and erasures.
  return it == index_.end() ? nullptr : &*it->second;
}

void TConnectionList::Event(TConnection socket, const std::string& text) {
  if (!OnEvent) return;
  if (const TConnectionInfo* c = Find(socket)) OnEvent(*c, text);
}

TConnectionInfo& TConnectionList::Connect(TConnection socket, const std::string& address,
                                          int port) {
  TConnectionInfo& c = list_.emplace_back();
  // The index holds the iterator of the element just added; list iterators survive changes
  // elsewhere in the list.
  index_[socket] = std::prev(list_.end());
  // Numbers start at 1 and are never reused, even after removals.
  c.Number = ++counter_;
  c.Socket = socket;
  c.Address = address;
  c.Port = port;
  // The address also fills the host-name place until HostNameFound rebuilds the text with the real
  // name.
  c.Descr = FormatText(texts::kConnectionDescr, address, address, port);
  c.NodeText = c.Descr;
  c.Image = ciConnected;
  c.Window = std::make_unique<TClientModel>(options_.BonusSystem);
  // Captures the socket, not the entry, and looks it up at call time; when the entry is gone or
  // SaveRecordOf is unset, the plain store is used.
  c.Window->SaveStatItem = [this, socket](const TStatItem& item) {
    TConnectionInfo* owner = Find(socket);
    if (SaveRecordOf && owner != nullptr)
      SaveRecordOf(*owner, item);
    else if (SaveStatItem)
      SaveStatItem(item);
  };
  c.Window->AddToSession = [this](const TStatItem& item) { session_.push_back(item); };
  c.Window->OnScreenLine = [this, socket](const TScreenLine& line) {
    const TConnectionInfo* owner = Find(socket);
    // Old lines replayed by ResumeAttempt are no new events.
    if (owner != nullptr && owner->Window && owner->Window->Replaying()) return;
    // Only bullet lines and grey lines become events, and only their first row.
    if (line.Bullet || line.Colour == TLogColour::Grey) Event(socket, FirstLine(line.Text));
  };
  // Shown before OnConnected so the window already holds its first lines; the index is set, so
  // this grey line's event finds the entry.
  c.Window->ShowConnected(c.Descr);
  c.Transferer = MakeTransferer(socket);
  Wire(c);
  if (OnConnected) OnConnected(c);
  return c;
}

void TConnectionList::Wire(TConnectionInfo& entry) {
  TServerTransferer& t = *entry.Transferer;
  const TConnection socket = entry.Socket;
  t.OnSendPacket = [this](TConnection s, std::string_view packet) {
    if (SendPacket) SendPacket(s, packet);
  };
  t.OnCloseConnection = [this](TConnection s) {
    if (CloseConnection) CloseConnection(s);
  };
  t.SetWorkDir(options_.TmpDir);
  t.Cache = &cache_;
  t.NetSettings = NetSettings;
  t.SetMaxIncoming(options_.MaxRequest);
  std::string list = EncodeTestList(NetSettings);
  // The list is encoded for every connection but replaced only when its bytes differ; earlier
  // connections keep the pointer they were given.
  if (!testList_ || *testList_ != list)
    testList_ = std::make_shared<const std::string>(std::move(list));
  t.TestListReply = testList_;
  t.UseGlobalSettings = options_.UseGlobalSettings;
  t.NowSeconds = [this] { return Now(); };
  t.DefaultSettings = options_.DefaultSettings;
  t.OnListRequested = [this](TConnection s) {
    if (TConnectionInfo* c = Find(s)) {
      c->Image = ciWaiting;
      c->Window->ShowWaiting();
      NodeChanged(*c);
    }
  };
  t.OnLogin = [this](TConnection s, const std::string& name, const std::string& info) {
    if (TConnectionInfo* c = Find(s)) {
      c->Name = name;
      c->Info = info;
      c->Image = ciLoggedIn;
      c->NodeText = name;
      // Any running attempt is saved as interrupted before StartAttempt replaces the record;
      // swapping the calls would lose it.
      c->Window->AbandonAttempt(c->Transferer->Seconds);
      c->Window->StartAttempt(name, info);
      NodeChanged(*c);
    }
  };
  t.TakeHeldAttempt = [this](TConnection s, const std::string& file, const std::string& stamp,
                             TAttemptState& state) { return TakeHeld(s, file, stamp, state); };
  t.OnTestChosen = [this](TConnection s, const std::string&, const std::string& title,
                          const std::string&, int count) {
    if (TConnectionInfo* c = Find(s)) c->Window->LogTestChosen(title, count);
  };
  t.OnQuestionSent = [this](TConnection s, const std::string& text, int priority,
                            const std::string& answerList) {
    if (TConnectionInfo* c = Find(s)) c->Window->LogQuestion(text, answerList, priority);
  };
  t.OnAnswer = [this](TConnection s, int outcome, int mark, const std::string& text) {
    if (TConnectionInfo* c = Find(s)) c->Window->LogAnswer(std::uint8_t(outcome), text, mark);
  };
  t.OnTestFinished = [this](TConnection s, int seconds) {
    if (TConnectionInfo* c = Find(s)) {
      c->Image = ciWaiting;
      // The node goes back from the test-taker's name to the connection description.
      c->NodeText = c->Descr;
      c->Window->FinishAttempt(seconds);
      NodeChanged(*c);
    }
  };
  (void)socket;
}

void TConnectionList::HostNameFound(TConnection socket, const std::string& hostName) {
  TConnectionInfo* c = Find(socket);
  if (c == nullptr) return;  // the client left before the lookup answered
  // Taken before Descr changes, so a node showing the test-taker's name keeps it.
  const bool nodeShowsDescr = c->NodeText == c->Descr;
  c->Descr = FormatText(texts::kConnectionDescr, hostName, c->Address, c->Port);
  if (nodeShowsDescr) c->NodeText = c->Descr;
  c->Window->SetDescr(c->Descr);
  NodeChanged(*c);
}

void TConnectionList::NodeChanged(TConnectionInfo& c) {
  if (OnNodeChanged) OnNodeChanged(c);
}

void TConnectionList::DataReceived(TConnection socket, std::string_view bytes) {
  // A socket awaiting removal still has its entry until the outermost Guarded returns; its further
  // input is ignored.
  if (std::find(pendingRemoval_.begin(), pendingRemoval_.end(), socket) != pendingRemoval_.end())
    return;
  TConnectionInfo* c = Find(socket);
  if (c == nullptr) return;
  TServerTransferer* t = c->Transferer.get();
  Guarded([&] { t->ReceivePacket(bytes); });
}

void TConnectionList::HoldInput(TConnection socket, bool hold) {
  if (std::find(pendingRemoval_.begin(), pendingRemoval_.end(), socket) != pendingRemoval_.end())
    return;
  TConnectionInfo* c = Find(socket);
  // Nothing is done when the transferer is already in the asked state.
  if (c == nullptr || c->Transferer->InputHeld() == hold) return;
  TServerTransferer* t = c->Transferer.get();
  Guarded([&] { t->HoldInput(hold); });
}

bool TConnectionList::InputHeld(TConnection socket) {
  const TConnectionInfo* c = Find(socket);
  return c != nullptr && c->Transferer->InputHeld();
}

bool TConnectionList::Introduced(TConnection socket) {
  const TConnectionInfo* c = Find(socket);
  // Any image other than ciConnected means a list request or a login has happened.
  return c != nullptr && c->Image != ciConnected;
}

void TConnectionList::Guarded(const std::function<void()>& operation) {
  // busy_ counts nested calls; only the outermost one, back at 0, frees the connections whose
  // removal waited.
  ++busy_;
  operation();
  --busy_;
  if (busy_ == 0) {
    std::vector<TConnection> pending;
    // Swapped out first, so the pending list starts empty again before Remove runs.
    pending.swap(pendingRemoval_);
    for (TConnection s : pending) Remove(s);
  }
}

void TConnectionList::Disconnected(TConnection socket) {
  // Inside a transferer call the entry must outlive that call; duplicate reports are queued once.
  if (busy_ > 0) {
    if (std::find(pendingRemoval_.begin(), pendingRemoval_.end(), socket) == pendingRemoval_.end())
      pendingRemoval_.push_back(socket);
    return;
  }
  Remove(socket);
}

void TConnectionList::Remove(TConnection socket) {
  const auto found = index_.find(socket);
  if (found == index_.end()) return;
  const auto it = found->second;
  if (OnEvent) OnEvent(*it, FormatText(texts::kEventDisconnected, it->Descr));
  // Held only while not resetting, not kicked, with a grace period, and with an attempt started,
  // not finished and still running; anything else is stored at once.
  if (holding_ && !it->Kicked && options_.DropGraceSeconds > 0 && it->Transferer->InAttempt() &&
      !it->Transferer->Finished && it->Window->Running()) {
    // Kept for the test-taker to come back; stored when the grace period ends.
    it->Window->Notice(
        FormatText(texts::kScreenHeld, TimeNow(), GraceText(options_.DropGraceSeconds)));
    THeldAttempt h;
    h.Id = ++heldCounter_;
    h.Name = it->Name;
    h.Info = it->Info;
    h.Address = it->Address;
    h.Descr = it->Descr;
    h.DropTime = Now();
    h.DropClock = TimeNow();
    h.State = it->Transferer->AttemptState();
    h.QuestionCount = it->Window->QuestionCount();
    // A question whose answer never came is asked again and counted then.
    h.Asked = it->Window->Asked() - (it->Transferer->QuestionOpen() ? 1 : 0);
    h.Record = it->Window->HoldAttempt();
    h.Screen = it->Window->Screen();
    held_.push_back(std::move(h));
    if (OnHeldChanged) OnHeldChanged();
  } else {
    // ConnectionLost itself does nothing when no attempt is running.
    it->Window->ConnectionLost(it->Transferer->AttemptState().Seconds);
  }
  if (OnRemoving) OnRemoving(*it);
  // The index entry goes first, then the list element its iterator points to.
  index_.erase(found);
  list_.erase(it);
}

bool TConnectionList::TakeHeld(TConnection socket, const std::string& file,
                               const std::string& stamp, TAttemptState& state) {
  TConnectionInfo* c = Find(socket);
  if (c == nullptr) return false;
  // The first held attempt with the same name, field, address, file and stamp is taken.
  const auto it = std::find_if(held_.begin(), held_.end(), [&](const THeldAttempt& h) {
    return h.Name == c->Name && h.Info == c->Info && h.Address == c->Address &&
           h.State.ChosenFile == file && h.State.FileStamp == stamp;
  });
  if (it == held_.end()) return false;
  // Moved out before erase, which invalidates it.
  THeldAttempt h = std::move(*it);
  held_.erase(it);
  // E.g. dropped at 1000 and resumed at 1075 gives 75; a negative pause becomes 0 and a huge one
  // is capped at INT32_MAX.
  const std::int64_t pause = std::max<std::int64_t>(0, Now() - h.DropTime);
  const auto breakSeconds = static_cast<std::int32_t>(std::min<std::int64_t>(pause, INT32_MAX));
  state = std::move(h.State);
  // The break counts against the attempt only when the option says so; BreakLength always holds
  // the real length.
  c->Transferer->BreakSeconds = options_.BreakTimeCounts ? breakSeconds : 0;
  c->Transferer->BreakLength = breakSeconds;
  c->Window->ResumeAttempt(h.Record, h.Screen, h.QuestionCount, h.Asked, breakSeconds);
  if (OnHeldChanged) OnHeldChanged();
  return true;
}

void TConnectionList::StoreHeldAt(std::size_t index) {
  // index must be within held_. OnHeldChanged is left to the callers, so a batch tells it once;
  // the connection is gone, so only the plain store is used.
  THeldAttempt h = std::move(held_[index]);
  held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(index));
  h.Record.Interrupt = std::string(texts::kConnectionLost);
  h.Record.TimeOfTest = StatDurationText(h.State.Seconds);
  if (OnServerEvent) OnServerEvent(FormatText(texts::kEventHeldStored, h.Name, h.Info, h.Address));
  if (SaveStatItem) SaveStatItem(h.Record);
}

std::int32_t TConnectionList::GraceLeft(const THeldAttempt& held) const {
  // E.g. a grace of 300 seconds and a drop 120 seconds ago leaves 180; an overdue attempt shows 0.
  const std::int64_t left = options_.DropGraceSeconds - (Now() - held.DropTime);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(left, 0, INT32_MAX));
}

bool TConnectionList::StoreHeldNow(std::int32_t id) {
  const auto it =
      std::find_if(held_.begin(), held_.end(), [id](const THeldAttempt& h) { return h.Id == id; });
  if (it == held_.end()) return false;
  StoreHeldAt(static_cast<std::size_t>(it - held_.begin()));
  if (OnHeldChanged) OnHeldChanged();
  return true;
}

bool TConnectionList::DropHeld(std::int32_t id) {
  const auto it =
      std::find_if(held_.begin(), held_.end(), [id](const THeldAttempt& h) { return h.Id == id; });
  if (it == held_.end()) return false;
  held_.erase(it);
  if (OnHeldChanged) OnHeldChanged();
  return true;
}

void TConnectionList::Kick(TConnection socket) {
  TConnectionInfo* c = Find(socket);
  if (c == nullptr) return;
  // Set before closing, so when Disconnected follows, Remove stores the attempt instead of holding
  // it.
  c->Kicked = true;
  if (CloseConnection) CloseConnection(socket);
}

void TConnectionList::Tick() {
  const std::int64_t now = Now();
  bool changed = false;
  for (std::size_t i = 0; i < held_.size();) {
    // A stored attempt is erased at i and the next one slides into i, so i advances only past kept
    // ones.
    if (now - held_[i].DropTime >= options_.DropGraceSeconds) {
      StoreHeldAt(i);
      changed = true;
    } else {
      ++i;
    }
  }
  // One notice for the whole sweep.
  if (changed && OnHeldChanged) OnHeldChanged();
}

void TConnectionList::StoreHeld() {
  if (held_.empty()) return;
  while (!held_.empty()) StoreHeldAt(0);
  if (OnHeldChanged) OnHeldChanged();
}

void TConnectionList::ResetAll() {
  // Off so Remove stores each running attempt through ConnectionLost instead of holding it.
  holding_ = false;
  std::vector<TConnection> sockets;
  // Sockets are copied first, since removal erases entries from list_.
  for (const TConnectionInfo& c : list_) sockets.push_back(c.Socket);
  for (TConnection s : sockets) {
    TConnectionInfo* c = Find(s);
    if (c == nullptr) continue;
    // Raised around the reset so a disconnection reported from inside it does not free the entry
    // while ResetTransfer runs.
    ++busy_;
    c->Transferer->ResetTransfer(true);
    --busy_;
    if (CloseConnection) CloseConnection(s);
    Disconnected(s);  // the socket layer may already have said so; then nothing is left
  }
  // Holding is back on for later drops, and every attempt held before the reset is stored now.
  holding_ = true;
  StoreHeld();
}

}  // namespace orv
