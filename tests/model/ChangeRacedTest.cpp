// A change refused because another program changed the test after this
// object read it says so (LastChangeRaced), so that a caller with no stale
// view of its own (the orvnet tool) makes it again on the test as it is,
// and a caller that has one tells the user the real reason.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "model/TestUnit.h"
#include "support/TempDir.h"

namespace orv {
namespace {

TTestQuestion Q(const std::string& text) {
  TTestQuestion q;
  q.Text = text;
  TTestAnswer a;
  a.Text = "a";
  a.Prior = 10;
  q.Answers = {a};
  return q;
}

TEST(ChangeRaced, ARefusalForAnotherProgramsChangeSaysSo) {
  const struct {
    const char* what;
    std::function<void(TZipTest&)> change;
  } cases[] = {
      // The place was the end of the list this object read; the other
      // program deleted a question meanwhile.
      {"insert at the old end", [](TZipTest& t) { t.InsertQuestion(Q("new"), 3); }},
      {"move", [](TZipTest& t) { t.MoveQuestion(0, 1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string path = (dir / "t.ts2").string();
    {
      TZipTest setup;
      setup.SetTempBase((dir / "tmp").string());
      ASSERT_TRUE(setup.CreateNew(path, ""));
      ASSERT_TRUE(setup.Open(path, ""));
      for (const char* text : {"A", "B", "C"}) setup.AddQuestion(Q(text));
      ASSERT_EQ(setup.LastError(), zeNone);
    }
    TZipTest mine;
    mine.SetTempBase((dir / "tmp").string());
    ASSERT_TRUE(mine.Open(path, ""));
    {
      TZipTest other;
      other.SetTempBase((dir / "tmp").string());
      ASSERT_TRUE(other.Open(path, ""));
      other.DeleteQuestion(2);
      ASSERT_EQ(other.LastError(), zeNone);
    }
    c.change(mine);
    EXPECT_NE(mine.LastError(), zeNone);
    EXPECT_TRUE(mine.LastChangeRaced()) << mine.LastErrorDetail();
    // Made again on the test as it is now, it succeeds.
    ASSERT_TRUE(mine.Open(path, ""));
    if (std::string(c.what) == "move")
      mine.MoveQuestion(0, 1);
    else
      mine.InsertQuestion(Q("new"), 2);
    EXPECT_EQ(mine.LastError(), zeNone) << mine.LastErrorDetail();
    EXPECT_FALSE(mine.LastChangeRaced());
  }
  // A refusal of another cause is not one of these.
  test::TempDir dir;
  const std::string path = (dir / "t.ts2").string();
  TZipTest t;
  t.SetTempBase((dir / "tmp").string());
  ASSERT_TRUE(t.CreateNew(path, ""));
  ASSERT_TRUE(t.Open(path, ""));
  t.InsertQuestion(Q("x"), 5);
  EXPECT_EQ(t.LastError(), zeIndexRange);
  EXPECT_FALSE(t.LastChangeRaced());
}

}  // namespace
}  // namespace orv
