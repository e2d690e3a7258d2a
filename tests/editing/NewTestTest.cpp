// The new-test dialog's checks: in their order, each with its text.

#include <gtest/gtest.h>

#include "editing/NewTest.h"
#include "editing/TestListTexts.h"
#include "model/Cp1251.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using test::TempDir;
using test::WriteFileBytes;

// Protection is off and both password fields are empty unless given. Comment and SavePassword keep
// their defaults.
TNewTestFields Fields(std::string name, std::string title, bool protect = false,
                      std::string password = {}, std::string confirmation = {}) {
  TNewTestFields f;
  f.FileName = std::move(name);
  f.Title = std::move(title);
  f.Protect = protect;
  f.Password = std::move(password);
  f.Confirmation = std::move(confirmation);
  return f;
}

// Each case starts message at "left over". A passing check must clear it to an empty string, and a
// failing one must replace it with exactly the filled text.
TEST(NewTestChecks, RunInTheirOrderWithTheirTexts) {
  TempDir dir;
  const std::string folder = dir.path().string();
  // taken.ts2 makes the bare name "taken" an existing test. The check adds the .ts2 extension
  // itself, and the TAKEN case shows the lookup is case-sensitive.
  WriteFileBytes(dir / "taken.ts2", "x");
  struct Case {
    TNewTestFields fields;
    bool importMode;
    TNewTestCheck expected;
    std::string text;
  } cases[] = {
      // A forbidden character comes first, before the title's check.
      {Fields("a:b", ""), false, TNewTestCheck::BadFileName,
       FillText(editor_texts::kBadFileName, {"a:b"})},
      {Fields("a/b", "T"), false, TNewTestCheck::BadFileName,
       FillText(editor_texts::kBadFileName, {"a/b"})},
      {Fields("q\"", "T"), false, TNewTestCheck::BadFileName,
       FillText(editor_texts::kBadFileName, {"q\""})},
      // An existing test before the empty title.
      {Fields("taken", ""), false, TNewTestCheck::Exists,
       FillText(editor_texts::kTestExists, {"taken"})},
      {Fields("", ""), false, TNewTestCheck::EmptyFileName,
       std::string(editor_texts::kEmptyFileName)},
      {Fields("new", ""), false, TNewTestCheck::EmptyTitle, std::string(editor_texts::kEmptyTitle)},
      // The title comes from the file in import mode.
      {Fields("new", ""), true, TNewTestCheck::Ok, ""},
      {Fields("new", "T", true, "a", "b"), false, TNewTestCheck::PasswordMismatch,
       std::string(editor_texts::kPasswordMismatch)},
      // Without protection the password fields are not looked at.
      {Fields("new", "T", false, "a", "b"), false, TNewTestCheck::Ok, ""},
      {Fields("new", "T", true, "same", "same"), false, TNewTestCheck::Ok, ""},
      {Fields("new", "T", true, "", ""), false, TNewTestCheck::Ok, ""},
      // Another letter case is another file here.
      {Fields("TAKEN", "T"), false, TNewTestCheck::Ok, ""},
  };
  // The cases run in order, and each case isolates one check by passing every earlier check. The
  // results therefore pin down which check wins when several apply.
  for (const Case& c : cases) {
    std::string message = "left over";
    EXPECT_EQ(CheckNewTest(c.fields, folder, c.importMode, message), c.expected)
        << c.fields.FileName << " / " << c.fields.Title;
    EXPECT_EQ(message, c.text) << c.fields.FileName;
  }
}

TEST(NewTestChecks, InitialFieldsAndResult) {
  // rfind with position 0 tests only for a prefix. The default file name must start with the
  // CP1251 form of the Cyrillic prefix.
  const TNewTestFields normal = InitialNewTestFields(false);
  EXPECT_EQ(normal.Title, editor_texts::kNewTestTitle);
  EXPECT_EQ(normal.FileName.rfind(Utf8ToCp1251("Тест_от_"), 0), 0u) << normal.FileName;
  EXPECT_FALSE(normal.Protect);
  EXPECT_EQ(InitialNewTestFields(true).Title, editor_texts::kTitleFromFile);

  TNewTestFields f = Fields("name", "Title", false, "pw", "pw");
  f.Comment = "one\ntwo";
  f.SavePassword = true;
  // The result path joins the folder, the name and .ts2, and comes out the same whether or not the
  // folder ends in a slash. A newline in the comment becomes the two characters "/n".
  TNewTestResult r = NewTestResultOf(f, "/t/Tests");
  EXPECT_EQ(r.FileName, "/t/Tests/name.ts2");
  EXPECT_EQ(r.Comment, "one/ntwo");
  EXPECT_EQ(r.Password, "");  // protection off: no password, nothing to keep
  EXPECT_FALSE(r.SavePassword);
  // With protection on, the password and the choice to keep it pass through unchanged.
  f.Protect = true;
  r = NewTestResultOf(f, "/t/Tests/");
  EXPECT_EQ(r.FileName, "/t/Tests/name.ts2");
  EXPECT_EQ(r.Password, "pw");
  EXPECT_TRUE(r.SavePassword);
}

}  // namespace
}  // namespace orv
