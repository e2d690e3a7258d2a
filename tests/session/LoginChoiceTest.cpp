/*
 * Tests login validation, the test-choice model, the folder listing built by FillTestList over a
 * fake archive, and Kestrel's main cycle run by RunKestrelSession. In the cycle tests, scripted
 * login and choice dialogs and the rig's run and store callbacks all append to one shared trace.
 * Each test compares that trace with the expected order of calls. The login dialog ends the
 * session when its scripted results run out.
 */
#include <gtest/gtest.h>

#include "SessionFakes.h"
#include "model/Cp1251.h"
#include "session/ChooseTestModel.h"
#include "session/KestrelCycle.h"
#include "session/LoginModel.h"
#include "session/SessionTexts.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using namespace orv::literals;
namespace t = session_texts;

// The full name is checked before the other field. Only spaces count as blank, so a leading tab is
// accepted. A refusal produces exactly one error message naming the blank field's caption.
TEST(Login, EmptyFieldsAreRefusedInOrder) {
  const std::string fioCaption(t::kLoginFIO), otherCaption = "Группа"_w.data();
  const struct {
    std::string fio, other;
    bool accepted;
    std::string namedCaption;
  } cases[] = {
      {"Иванов", "101", true, ""},          {"   ", "101", false, fioCaption},
      {"   ", "", false, fioCaption},  // the full name is checked first
      {"Иванов", " ", false, otherCaption}, {"", "", false, fioCaption},
      {"\tИванов", "x", true, ""},  // only spaces count as blank
  };
  for (const auto& c : cases) {
    test::FakeMessages messages;
    EXPECT_EQ(CheckLogin(c.fio, c.other, fioCaption, otherCaption, messages), c.accepted) << c.fio;
    if (c.accepted) {
      EXPECT_TRUE(messages.calls.empty());
      continue;
    }
    ASSERT_EQ(messages.calls.size(), 1u);
    EXPECT_EQ(messages.calls[0].text,
              "Поле ввода \""_w.data() + c.namedCaption + "\" не заполнено!"_w.data());
    EXPECT_EQ(messages.calls[0].caption, "Заполнение некорректно"_w);
    EXPECT_EQ(messages.calls[0].icon, TMsgIcon::Error);
  }
}

// Nothing is selected at first. A selected entry's comment becomes the info text, a blank comment
// shows kNoComment, and an index past the end deselects.
TEST(Choice, SelectionStatesAndInfoTexts) {
  TChooseTestModel m;
  EXPECT_FALSE(m.StartEnabled());
  EXPECT_EQ(m.InfoText(), t::kSelectTest);
  EXPECT_EQ(m.SelectedTest(), "");
  m.SetEntries({{"A", {"/t/a.ts2", "About A\r\nmore"}}, {"B", {"/t/b.ts2", "   "}}});
  m.Select(0);
  EXPECT_TRUE(m.StartEnabled());
  EXPECT_EQ(m.InfoText(), "About A\r\nmore");
  EXPECT_EQ(m.SelectedTest(), "/t/a.ts2");
  m.Select(1);
  EXPECT_EQ(m.InfoText(), t::kNoComment);
  m.Select(5);  // nothing there: deselected
  EXPECT_FALSE(m.StartEnabled());
  EXPECT_EQ(m.SelectedTest(), "");
}

// An archive whose files are named in the folder; each opens with its password.
class FolderArchive : public test::MemoryArchive {
 public:
  // Looks the test up by file name without its folder. Returns 3 when the name is unknown or the
  // password differs; otherwise it fills the title and info and returns 0.
  std::uint8_t Open(const std::string& fileName, const std::string& password) override {
    const std::string name = ExtractFileName(fileName);
    auto it = tests.find(name);
    if (it == tests.end() || it->second.password != password) return 3;
    title = it->second.title;
    info = it->second.info;
    return 0;
  }
  struct Entry {
    std::string password, title, info;
  };
  std::map<std::string, Entry> tests;
};

// a.TS2 is listed, so the extension match ignores case. notes.txt and the folder sub.ts2 are not
// listed. broken.ts2 has no entry in the archive, so it fails to open. unlocked.ts2 exists only in
// the map and never appears. The old entry and its selection are replaced, and "/n" in the info
// becomes CRLF.
TEST(Choice, KestrelListsTheTestsThatOpen) {
  test::TempDir dir;
  for (const char* name : {"b.ts2", "a.TS2", "locked.ts2", "broken.ts2", "notes.txt"})
    test::WriteFileBytes(dir / name, "x");
  std::filesystem::create_directory(dir / "sub.ts2");
  FolderArchive archive;
  archive.tests = {{"a.TS2", {"", "Test A", "Line/nnext"}},
                   {"b.ts2", {"", "Test B", ""}},
                   {"locked.ts2", {"pw", "Locked", ""}},
                   {"unlocked.ts2", {"pw", "never listed", ""}}};
  test::MapPasswords passwords;
  TChooseTestModel model;
  model.SetEntries({{"old", {}}});
  model.Select(0);
  FillTestList(model, dir.path().string(), archive, passwords);
  ASSERT_EQ(model.Entries().size(), 2u);  // locked without its password and broken are left out
  EXPECT_EQ(model.Entries()[0].Caption, "Test A");
  EXPECT_EQ(model.Entries()[0].Info.FileName, (dir / "a.TS2").string());
  EXPECT_EQ(model.Entries()[0].Info.Comment, "Line\r\nnext");
  EXPECT_EQ(model.Entries()[1].Caption, "Test B");
  EXPECT_FALSE(model.StartEnabled());

  // Once the password is remembered, the locked test opens and is listed as a third entry.
  passwords.passwords["locked.ts2"] = "pw";
  FillTestList(model, dir.path().string(), archive, passwords);
  EXPECT_EQ(model.Entries().size(), 3u);

  // Both an empty folder and a missing one give an empty list.
  test::TempDir empty;
  FillTestList(model, empty.path().string(), archive, passwords);
  EXPECT_TRUE(model.Entries().empty());
  EXPECT_FALSE(model.StartEnabled());
  FillTestList(model, (empty / "missing").string(), archive, passwords);
  EXPECT_TRUE(model.Entries().empty());
}

// --- Kestrel's main cycle ---

struct ScriptedLogin : TLoginDialog {
  std::deque<bool> results;
  std::string fio, other;
  int logins = 0;
  std::vector<std::string>* trace;
  // Returns false, which ends the session, once the scripted results run out. Each successful
  // login names the taker "T" plus its count, so the trace shows which login led to which run.
  bool ExecuteLogin() override {
    trace->push_back("login");
    if (results.empty()) return false;
    const bool r = results.front();
    results.pop_front();
    ++logins;
    if (r) fio = "T" + std::to_string(logins), other = "G";
    return r;
  }
  void ClearLogin() override {
    trace->push_back("clear");
    fio.clear();
    other.clear();
  }
  std::string GetFIO() override { return fio; }
  std::string GetOtherInfo() override { return other; }
  std::string FIOCaption() override { return "F"; }
  std::string OtherInfoCaption() override { return "O"; }
};

struct ScriptedChoice : TChooseTestDialog {
  std::deque<std::pair<bool, std::string>> results;
  std::string selected;
  std::vector<std::string>* trace;
  // Returns the scripted outcome and remembers the file for SelectedTest.
  bool ExecuteChoice() override {
    trace->push_back("choice");
    auto [ok, file] = results.front();
    results.pop_front();
    selected = file;
    return ok;
  }
  std::string SelectedTest() override { return selected; }
};

// Wires both dialogs to the shared trace. The RunTest callback fails for an empty or "bad" file
// name; otherwise it fills the item that StatItem returns. AddRecord only records the store call.
struct CycleRig {
  CycleRig() {
    login.trace = &trace;
    choice.trace = &trace;
    cycle.Login = &login;
    cycle.RunTest = [this](const std::string& file, const TTakerInfo& taker) {
      trace.push_back("run " + file + " " + taker.FIO);
      if (file.empty() || file == "bad") return false;
      item.FIO = taker.FIO;
      item.TestName = file;
      return true;
    };
    cycle.StatItem = [this] { return item; };
    cycle.AddRecord = [this](const TStatItem& i) {
      trace.push_back("store " + i.FIO + " " + i.TestName);
    };
    cycle.Result = &result;
  }
  std::vector<std::string> trace;
  ScriptedLogin login;
  ScriptedChoice choice;
  test::FakeResult result;
  TStatItem item;
  TKestrelCycle cycle;
};

// The cancelled choice returns to login. A chosen test is run with an empty name before its own
// name, as the trace shows. The "again" answers true then false end the session after t2, so the
// result window is asked twice.
TEST(KestrelCycle, WithTheTestChoice) {
  CycleRig r;
  r.cycle.Choice = &r.choice;
  r.login.results = {true, true, true, true};
  r.choice.results = {{false, ""}, {true, "bad"}, {true, "t1"}, {true, "t2"}};
  r.result.againAnswers = {true, false};
  RunKestrelSession(r.cycle);
  EXPECT_EQ(r.trace, (std::vector<std::string>{
                         "login", "choice",                           // "Назад": back to login
                         "login", "choice", "run  T2", "run bad T2",  // cannot open
                         "login", "choice", "run  T3", "run t1 T3", "clear",
                         "store T3 t1",  // stored before the result window
                         "login", "choice", "run  T4", "run t2 T4", "clear", "store T4 t2"}));
  EXPECT_EQ(r.result.asked, 2);
}

// Without a choice dialog, the command-line test runs directly after each login. The third login
// has no scripted result, so the session ends there. For a test that cannot be opened, the cycle
// goes back to login, which ends the session for the same reason.
TEST(KestrelCycle, WithACommandLineTestAndCancelledLogin) {
  CycleRig r;
  r.cycle.CommandLineTest = "given.ts2";
  r.login.results = {true, true};
  r.result.againAnswers = {true, true};
  RunKestrelSession(r.cycle);
  EXPECT_EQ(r.trace, (std::vector<std::string>{"login", "run given.ts2 T1", "clear",
                                               "store T1 given.ts2", "login", "run given.ts2 T2",
                                               "clear", "store T2 given.ts2", "login"}));
  // A command-line test that cannot be opened goes back to the login.
  CycleRig bad;
  bad.cycle.CommandLineTest = "bad";
  bad.login.results = {true};
  RunKestrelSession(bad.cycle);
  EXPECT_EQ(bad.trace, (std::vector<std::string>{"login", "run bad T1", "login"}));
}

}  // namespace
}  // namespace orv
