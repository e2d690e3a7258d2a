#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model/Cp1251.h"
#include "model/TestUnit.h"
#include "orvnet/RunOrvnet.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using namespace orv::literals;
using test::RunOrvnet;

TEST(TestCommand, ShowsWhatNewAndAddMade) {
  test::TempDir dir;
  const std::string file = (dir / "t.ts2").string();
  auto r = RunOrvnet({"test", "new", file, "--title", "Мой тест", "--comment", "строка 1\nстрока 2",
                      "--password", "пароль"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  test::WriteFileBytes(dir / "pic.jpg", std::string(5000, 'p'));
  test::WriteFileBytes(dir / "q.json", R"({"QuestType": 1, "Priority": 4, "TimeLimit": 20,
      "Text": "Столица?", "AttachFile": "pic.jpg", "Attach": {"ShownType": 2},
      "Answers": [{"Prior": 10, "Text": "Москва¦Moscow"}]})");
  test::WriteFileBytes(dir / "off.json", R"({"Text": "disabled one", "Enabled": false})");
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"test", "add", file, (dir / "q.json").string(), "--password", "пароль"},
           {"test", "add", file, (dir / "off.json").string(), "--password", "пароль", "--position",
            "0"},
           {"test", "settings", file, "--password", "пароль", "QuestsCount=3",
            "QuestsByOrder=true"}}) {
    r = RunOrvnet(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  r = RunOrvnet({"test", "show", file, "--password", "пароль", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["Caption"], "Мой тест");
  EXPECT_EQ(j["TestInfo"], "строка 1\r\nстрока 2");
  EXPECT_EQ(j["PackLevel"], 6);
  EXPECT_EQ(j["TestSettings"]["QuestsCount"], 3);
  EXPECT_EQ(j["TestSettings"]["QuestsByOrder"], true);
  EXPECT_EQ(j["TestSettings"]["GlobalTimeLimit"], -1);
  ASSERT_EQ(j["Questions"].size(), 2u);
  EXPECT_EQ(j["Questions"][0]["Text"], "disabled one");
  EXPECT_EQ(j["Questions"][0]["Enabled"], false);
  const auto& q = j["Questions"][1];
  EXPECT_EQ(q["Enabled"], true);
  EXPECT_EQ(q["QuestType"], 1);
  EXPECT_EQ(q["Priority"], 4);
  EXPECT_EQ(q["TimeLimit"], 20);
  EXPECT_EQ(q["Text"], "Столица?");
  EXPECT_EQ(q["Attach"]["ShownType"], 2);
  EXPECT_EQ(q["Answers"][0]["Text"], "Москва¦Moscow");
  const std::string entry = q["AttachFile"];
  EXPECT_EQ(entry.size(), 12u);
  EXPECT_EQ(entry.substr(8), ".jpg");

  // The same test through the library: the stored bytes are Windows-1251.
  TZipTest zt;
  ASSERT_TRUE(zt.Open(file, std::string("пароль"_w)));
  EXPECT_EQ(zt.GetCaption(), std::string("Мой тест"_w));

  r = RunOrvnet({"test", "show", file, "--password", "пароль"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("(disabled)"), std::string::npos) << r.out;

  // Repack under a new password, then extract the attachment.
  r = RunOrvnet(
      {"test", "repack", file, "--level", "0", "--password", "пароль", "--new-password", "x"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunOrvnet({"test", "extract", file, (dir / "out").string(), "--password", "x"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(test::ReadFileBytes(dir / "out" / entry), std::string(5000, 'p'));
  r = RunOrvnet({"test", "show", file, "--password", "x", "--json"});
  EXPECT_EQ(nlohmann::json::parse(r.out)["PackLevel"], 0);
}

TEST(TestCommand, ErrorsPrintTheRussianTextAndFail) {
  test::TempDir dir;
  const std::string file = (dir / "t.ts2").string();
  ASSERT_EQ(RunOrvnet({"test", "new", file, "--title", "T", "--password", "pw"}).exitCode, 0);
  test::WriteFileBytes(dir / "junk.ts2", "not an archive");
  test::WriteFileBytes(dir / "bad.json", R"({"Priority": 99})");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"test", "show", file, "--password", "wrong"}, "нет пароля доступа"},
      {{"test", "show", (dir / "junk.ts2").string()}, "неверный или поврежденный архив"},
      {{"test", "add", file, (dir / "bad.json").string(), "--password", "pw"}, "Priority"},
      {{"test", "add", file, (dir / "missing.json").string(), "--password", "pw"}, "cannot read"},
      {{"test", "settings", file, "--password", "pw", "Nope=1"}, "unknown setting"},
      {{"test", "settings", file, "--password", "pw", "QuestsCount=many"}, "whole number"},
      {{"test", "repack", file, "--level", "12", "--password", "pw"}, "0 to 9"},
      {{"test", "new", file}, "--title"},
  };
  for (const auto& c : cases) {
    const auto r = RunOrvnet(c.args);
    EXPECT_NE(r.exitCode, 0) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // An index out of range comes from the archive's own code.
  test::WriteFileBytes(dir / "q.json", R"({"Text": "x"})");
  const auto r = RunOrvnet(
      {"test", "add", file, (dir / "q.json").string(), "--password", "pw", "--position", "5"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("индекс вне диапазона"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace orv
