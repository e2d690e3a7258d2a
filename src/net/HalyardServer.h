#pragma once
// The network server's logic without its windows: the record of one
// client's attempts (what its window logs and the statistics record it
// keeps), and the list of connections with their transferers, which routes
// the socket events and the transferers' events. The windowed server and the
// headless one show what these hold.

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/ServerTransferer.h"
#include "statistics/StatItem.h"

namespace orv {

// --- One client's window, without the window ---

enum class TLogColour : std::uint8_t { Grey, Normal, Green, Blue, Red };

struct TScreenLine {
  TLogColour Colour = TLogColour::Normal;
  bool Bullet = false;
  std::string Text;
};

class TClientModel {
 public:
  using RecordEvent = std::function<void(const TStatItem&)>;

  // bonusSystem: the option, written into each record.
  explicit TClientModel(std::int32_t bonusSystem) : bonusSystem_(bonusSystem) {}

  RecordEvent SaveStatItem;  // the store: every record, lost connections included
  RecordEvent AddToSession;  // the session statistics: finished attempts only
  std::function<void(const TScreenLine&)> OnScreenLine;  // each line as it is logged
  std::function<void()> OnScreenCleared;                 // the screen log starts afresh

  void ShowConnected(const std::string& descr);
  void ShowWaiting();
  void StartAttempt(const std::string& name, const std::string& additionField);
  void LogTestChosen(const std::string& title, std::int32_t count);
  void LogQuestion(const std::string& text, const std::string& answerList, std::int32_t priority);
  void LogAnswer(std::uint8_t outcome, const std::string& answerText, std::int32_t mark);
  void FinishAttempt(std::int32_t seconds);
  // The client logged in again while an attempt was running: that attempt
  // is saved as interrupted, with its log so far.
  void AbandonAttempt(std::int32_t seconds);
  // The connection is gone: an attempt still running is saved, marked
  // "Обрыв соединения", with its seconds so far (not added to the session
  // statistics).
  void ConnectionLost(std::int32_t seconds);
  // The connection dropped during the attempt and the server keeps it: the
  // log notes the break and the record so far is handed back, not stored.
  TStatItem HoldAttempt();
  // A new connection takes over a held attempt: its record so far, the
  // question count and the questions asked; the log notes the break's length.
  void ResumeAttempt(const TStatItem& record, const std::vector<TScreenLine>& screen,
                     std::int32_t questionCount, std::int32_t asked, std::int32_t breakSeconds);
  // Lines put back on the screen of a resumed attempt are being shown: they
  // are no new events.
  bool Replaying() const { return replaying_; }
  // The description changed (the host name became known).
  void SetDescr(const std::string& descr);
  // A line of the server's own in red: what befell the client's record.
  void Notice(const std::string& text);

  const std::string& Descr() const { return descr_; }
  const std::string& Caption() const { return caption_; }
  const std::vector<TScreenLine>& Screen() const { return screen_; }
  const std::string& PastSessions() const { return past_; }
  const TStatItem& Record() const { return record_; }
  bool Running() const { return running_; }
  std::int32_t QuestionCount() const { return questionCount_; }
  std::int32_t Asked() const { return asked_; }

 private:
  void AppendLog(const std::string& text);
  void Line(TLogColour colour, bool bullet, std::string text);
  void ClearScreen();

  std::int32_t bonusSystem_;
  std::string descr_;
  std::string caption_;
  std::string name_;  // the test-taker of the current record
  bool running_ = false;
  std::int32_t questionCount_ = 0;
  std::int32_t asked_ = 0;
  bool replaying_ = false;
  TStatItem record_;
  std::vector<TScreenLine> screen_;
  std::string past_;
};

// --- The connections ---

// What the server's options give every connection.
struct THalyardOptions {
  std::string TmpDir;
  bool UseGlobalSettings = true;
  TTestSettings DefaultSettings;
  std::int32_t BonusSystem = 500;
  // The largest request a client may send.
  std::uint32_t MaxRequest = TServerTransferer::kDefaultMaxRequest;
  // How long an attempt whose connection dropped is kept for its
  // test-taker to come back (0: it is stored at once as broken off).
  std::int32_t DropGraceSeconds = 0;
  // The time of such a break counts against the attempt's limits and
  // duration.
  bool BreakTimeCounts = false;
};

// An attempt whose connection dropped, kept for the grace period. Only the
// same test-taker (name, additional field) from the same address, choosing
// the same test, takes it over.
struct THeldAttempt {
  std::int32_t Id = 0;  // tells held attempts apart while they are listed
  std::string Name;
  std::string Info;
  std::string Address;
  std::string Descr;          // of the connection that dropped
  std::int64_t DropTime = 0;  // TConnectionList::NowSeconds at the drop
  std::string DropClock;      // the time of day of the drop, as the logs show it
  TAttemptState State;
  TStatItem Record;                 // the record so far, its log noting the break
  std::vector<TScreenLine> Screen;  // the client window's lines, the break last
  std::int32_t QuestionCount = 0;
  std::int32_t Asked = 0;
};

// Images of a client's tree node.
enum TClientImage : int { ciConnected = 2, ciWaiting = 3, ciLoggedIn = 4 };

struct TConnectionInfo {
  std::int32_t Number = 0;
  std::string Name;
  std::string Info;
  std::string Descr;
  std::int32_t Reserved = 0;
  std::unique_ptr<TServerTransferer> Transferer;
  TConnection Socket = nullptr;
  std::unique_ptr<TClientModel> Window;
  // The client's tree node.
  int Image = ciConnected;
  std::string NodeText;
  // Peer as the socket reports it.
  std::string Address;
  int Port = 0;
  // The server closed the connection on purpose: its attempt is not held.
  bool Kicked = false;
};

class TConnectionList {
 public:
  using TransfererFactory = std::function<std::unique_ptr<TServerTransferer>(TConnection)>;

  explicit TConnectionList(THalyardOptions options);
  ~TConnectionList();

  // Wired by the socket layer.
  std::function<void(TConnection, std::string_view packet)> SendPacket;
  std::function<void(TConnection)> CloseConnection;
  // The statistics store (SaveStatItem of the main window).
  std::function<void(const TStatItem&)> SaveStatItem;
  // The same, told whose record it is (its window says when the store
  // refuses it); when set it is called instead of SaveStatItem.
  std::function<void(TConnectionInfo&, const TStatItem&)> SaveRecordOf;
  // For a window of the list: a connection was made (its client window
  // holds the first lines already), its tree node changed (image, text or
  // description), or it is about to be freed (its attempt is recorded).
  std::function<void(TConnectionInfo&)> OnConnected;
  std::function<void(TConnectionInfo&)> OnNodeChanged;
  std::function<void(TConnectionInfo&)> OnRemoving;
  // One line per event of a connection, for a log or the terminal.
  std::function<void(const TConnectionInfo&, const std::string& event)> OnEvent;
  // Makes the transferer of a new connection; test archives by default.
  TransfererFactory MakeTransferer;
  // Seconds of a steady clock; the grace periods are measured by it.
  std::function<std::int64_t()> NowSeconds;
  // The held attempts changed (one was added, taken over or stored).
  std::function<void()> OnHeldChanged;
  // A line of the server's own, about no connection (a held attempt stored).
  std::function<void(const std::string& event)> OnServerEvent;

  // The tests and display options that new connections receive.
  TNetSettings NetSettings;

  // A client connected; its description starts with the address, which
  // stands in for the host name until HostNameFound.
  TConnectionInfo& Connect(TConnection socket, const std::string& address, int port);
  // The reverse lookup of the client's address answered.
  void HostNameFound(TConnection socket, const std::string& hostName);
  // Bytes read from a client.
  void DataReceived(TConnection socket, std::string_view bytes);
  // Holds or releases what a client sends (TCustomTransferer::HoldInput);
  // releasing handles what was kept.
  void HoldInput(TConnection socket, bool hold);
  bool InputHeld(TConnection socket);
  // The client has made a request since it connected.
  bool Introduced(TConnection socket);
  // The connection is gone, whatever the cause. While one of its
  // transferer's operations is still running (it closed the connection
  // itself), the record is freed only once that operation has returned.
  void Disconnected(TConnection socket);
  // The teacher disconnects a client: its attempt is stored at once.
  void Kick(TConnection socket);
  // Deactivation: every client is sent an mkReset and disconnected; their
  // attempts and every held one are stored at once.
  void ResetAll();
  // Run by the server's loop at least once a second: held attempts whose
  // grace period is over are stored as broken off.
  void Tick();
  // Stores every held attempt as broken off (the server stops).
  void StoreHeld();
  const std::vector<THeldAttempt>& Held() const { return held_; }
  // Seconds left of a held attempt's grace period.
  std::int32_t GraceLeft(const THeldAttempt& held) const;
  // The teacher stores a held attempt now, as broken off; false when it is
  // no longer held (taken over or stored meanwhile).
  bool StoreHeldNow(std::int32_t id);
  // The teacher drops a held attempt: nothing of it is stored.
  bool DropHeld(std::int32_t id);
  std::int32_t GraceSeconds() const { return options_.DropGraceSeconds; }

  TConnectionInfo* Find(TConnection socket);
  const std::list<TConnectionInfo>& Connections() const { return list_; }
  std::int32_t Counter() const { return counter_; }
  const std::vector<TStatItem>& SessionStats() const { return session_; }

 private:
  void Wire(TConnectionInfo& entry);
  void Remove(TConnection socket);
  void Event(TConnection socket, const std::string& text);
  void NodeChanged(TConnectionInfo& c);
  // Runs an operation of a transferer; a removal asked for meanwhile waits
  // until the outermost one has returned.
  void Guarded(const std::function<void()>& operation);
  bool TakeHeld(TConnection socket, const std::string& file, const std::string& stamp,
                TAttemptState& state);
  void StoreHeldAt(std::size_t index);
  std::int64_t Now() const;

  THalyardOptions options_;
  std::int32_t counter_ = 0;
  std::list<TConnectionInfo> list_;
  // Every socket event looks its connection up: a thousand clients must not
  // make each packet walk the list.
  std::unordered_map<TConnection, std::list<TConnectionInfo>::iterator> index_;
  std::vector<TStatItem> session_;
  TQuestionCache cache_;
  // The test list reply of the offers of the last connection; connections
  // with the same offers send the same bytes.
  std::shared_ptr<const std::string> testList_;
  int busy_ = 0;  // depth of calls into transferers now running
  std::vector<TConnection> pendingRemoval_;
  std::vector<THeldAttempt> held_;
  std::int32_t heldCounter_ = 0;
  bool holding_ = true;  // a drop during an attempt keeps it (off while resetting)
};

}  // namespace orv
