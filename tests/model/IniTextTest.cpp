/*
 * Exercises an in-memory INI text. Section and key names match regardless of case, and values come
 * back with their spaces kept. Integers accept decimal, `$` hex and `0x` hex within the int32
 * range, and anything else yields the caller's default. Writes replace lines in place, add new
 * keys to their section and add new sections at the end, and the whole text then uses CRLF line
 * ends.
 */
#include <gtest/gtest.h>

#include "model/IniText.h"

namespace orv {
namespace {

TEST(IniText, ReadsCaseInsensitiveNamesAndKeepsValuesAsIs) {
  const IniText ini("[Main]\r\nPackLevel=7\r\nTestInfo= a/nb \r\n[testsettings]\nQuestsCount=12\n");
  EXPECT_EQ(ini.ReadInteger("MAIN", "packlevel", 0), 7);
  // The spaces around the value are kept, and "/n" stays two characters rather than becoming a
  // newline.
  EXPECT_EQ(ini.ReadString("main", "TESTINFO", "x"), " a/nb ");
  EXPECT_EQ(ini.ReadInteger("TestSettings", "QuestsCount", 10), 12);
  EXPECT_EQ(ini.ReadString("Other", "Key", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadString("Main", "Missing", "dflt"), "dflt");
}

TEST(IniText, IntegerAndBoolParsing) {
  const IniText ini(
      "[S]\nneg=-12\nhex=$1F\nhex2=0x10\nword=abc\nempty=\nbig=4294967296\nspace= 5\n"
      "two=2\nzero=0\nmax=2147483647\nmin=-2147483648\nover=2147483648\ntrail=5x\n");
  const struct {
    const char* key;
    std::int32_t expected;
  } cases[] = {{"neg", -12},       {"hex", 31},  {"hex2", 16},  {"word", 99},  {"empty", 99},
               {"big", 99},        {"space", 5}, {"two", 2},    {"zero", 0},   {"max", 2147483647},
               {"min", INT32_MIN}, {"over", 99}, {"trail", 99}, {"absent", 99}};
  // A leading blank is accepted (" 5" gives 5), but trailing text ("5x") gives 99; 2147483648 and
  // 4294967296 overflow int32 and fall back, while -2147483648 is read.
  for (const auto& c : cases) EXPECT_EQ(ini.ReadInteger("S", c.key, 99), c.expected) << c.key;
  EXPECT_TRUE(ini.ReadBool("S", "two", false));  // any non-zero is true
  EXPECT_TRUE(ini.ReadBool("S", "neg", false));
  EXPECT_FALSE(ini.ReadBool("S", "zero", true));
  // A value that is not a number makes ReadBool return the default, so "word" yields whichever
  // default is passed.
  EXPECT_TRUE(ini.ReadBool("S", "word", true));  // not a number: the default
  EXPECT_FALSE(ini.ReadBool("S", "word", false));
}

TEST(IniText, WritesKeepOtherLinesAndUseCrLf) {
  IniText ini("; comment\n[MAIN]\nPackLevel=6\n\n[Other]\nx=1\n");
  // The replaced line takes the key spelling of this call, so "PackLevel=6" becomes "PACKLEVEL=0".
  ini.WriteInteger("main", "PACKLEVEL", 0);              // replaces in place
  ini.WriteString("MAIN", "TestInfo", "line1/nline2");   // added to the section
  // The new section goes after [Other], and the blank line before [Other] is kept.
  ini.WriteBool("TestSettings", "QuestsByOrder", true);  // new section at the end
  EXPECT_EQ(ini.Text(),
            "; comment\r\n[MAIN]\r\nPACKLEVEL=0\r\nTestInfo=line1/nline2\r\n\r\n[Other]\r\nx=1\r\n"
            "[TestSettings]\r\nQuestsByOrder=1\r\n");
  const IniText back(ini.Text());
  EXPECT_EQ(back.ReadInteger("MAIN", "PackLevel", 9), 0);
  EXPECT_EQ(back.ReadString("Other", "x", ""), "1");
  EXPECT_EQ(back.Sections(), (std::vector<std::string>{"MAIN", "Other", "TestSettings"}));
  ini.DeleteKey("MAIN", "testinfo");
  ini.EraseSection("other");
  EXPECT_FALSE(ini.ValueExists("MAIN", "TestInfo"));
  EXPECT_FALSE(ini.SectionExists("Other"));
  EXPECT_TRUE(ini.ValueExists("TestSettings", "QuestsByOrder"));
}

TEST(IniText, EmptyTextStartsAfresh) {
  IniText ini("");
  EXPECT_EQ(ini.Text(), "");
  ini.WriteInteger("MAIN", "PackLevel", 6);
  // Empty text has no lines at all, so the first write creates both the section header and the
  // key.
  EXPECT_EQ(ini.Text(), "[MAIN]\r\nPackLevel=6\r\n");
}

}  // namespace
}  // namespace orv
