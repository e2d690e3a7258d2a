// orvnet test list: the Editor's list of the test folder from the command line.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "RunOrvnet.h"
#include "model/Cp1251.h"
#include "model/TestUnit.h"
#include "settings/GlobalOptionsUnit.h"
#include "settings/PassKeeperUnit.h"

namespace orv {
namespace {

using test::RunOrvnet;

TEST(TestListCommand, ListsWithIconsInTheStoredOrder) {
  test::TempDir home;
  const std::string options = (home / "ORVNet.cin").string();
  NewProgID(options);
  std::filesystem::create_directories(home / "Tests");
  struct Made {
    const char* name;
    const char* titleUtf8;
    const char* password;
  } made[] = {{"open.ts2", "Физика", ""},
              {"locked.TS2", "Algebra", "secret"},
              {"known.ts2", "biology", "pw"}};
  // Each test is made directly through TZipTest, with temporary files under home, and the caption
  // is converted from UTF-8 to Windows-1251.
  for (const Made& m : made) {
    TZipTest zt;
    zt.SetTempBase((home / "tmp").string());
    ASSERT_TRUE(zt.CreateNew((home / "Tests" / m.name).string(), m.password));
    ASSERT_TRUE(zt.SetCaption(Utf8ToCp1251(m.titleUtf8)));
  }
  test::WriteFileBytes(home / "Tests" / "damaged.ts2", "not an archive");
  {
    TPassesKeeper keeper((home / "kptank.bin").string(), TPassesKeeper::Writable, options);
    // Of the three tests, only known.ts2 has its password kept. The expected icons follow from
    // this: 0 for no password, 1 for a password that is not kept, 2 for a kept one.
    keeper.SetPassword("known.ts2", "pw", true);
  }

  // damaged.ts2 is not an archive and is left out, so three entries are expected. locked.TS2 is
  // listed despite its upper-case extension.
  const auto r = RunOrvnet({"test", "list", "--json", "--home", home.path().string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto list = nlohmann::json::parse(r.out);
  ASSERT_EQ(list.size(), 3u) << r.out;
  EXPECT_EQ(list[0]["Caption"], "Algebra");  // Latin case folded: A, b, then Cyrillic
  EXPECT_EQ(list[0]["Icon"], 1);
  EXPECT_EQ(list[0]["TestQuestCount"], 0);
  EXPECT_EQ(list[1]["Caption"], "biology");
  EXPECT_EQ(list[1]["Icon"], 2);
  EXPECT_EQ(list[2]["Caption"], "Физика");
  EXPECT_EQ(list[2]["Icon"], 0);
  EXPECT_EQ(list[2]["TestFileName"], (home / "Tests" / "open.ts2").string());
  EXPECT_EQ(list[2]["FileSize"], std::filesystem::file_size(home / "Tests" / "open.ts2"));

  // The Editor's stored order: by title, descending.
  TGlobalOptions o;
  LoadOptions(o, options);
  // With descending order, the Cyrillic title sorts last in ascending order and so comes first;
  // the text form's first line must contain it between tabs.
  o.SortByIncrease = false;
  ASSERT_TRUE(SaveOptions(o, options));
  const auto text = RunOrvnet({"test", "list", "--home", home.path().string()});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  const std::string first = text.out.substr(0, text.out.find('\n'));
  EXPECT_NE(first.find("\tФизика\t"), std::string::npos) << text.out;
  // An unknown option makes "list" fail with exit code 1.
  EXPECT_EQ(RunOrvnet({"test", "list", "--bogus", "--home", home.path().string()}).exitCode, 1);
}

}  // namespace
}  // namespace orv
