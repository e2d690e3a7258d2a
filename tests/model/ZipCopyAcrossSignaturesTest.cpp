// Raw copies between archives of different record signatures (the suite's
// own store made readable by standard ZIP tools, and back).

#include <gtest/gtest.h>

#include "model/ZipArchive.h"
#include "support/TempDir.h"

namespace orv {
namespace {

TEST(ZipCopyAcrossSignatures, CopiedEntriesCarryTheTargetSignatures) {
  test::TempDir dir;
  struct Case {
    ZipSignatures from, to;
  } cases[] = {{kOrvSignatures, kStandardZipSignatures}, {kStandardZipSignatures, kOrvSignatures}};
  for (const auto& c : cases) {
    const auto source = dir / "source", target = dir / "target";
    {
      ZipWriter w(c.from);
      ASSERT_EQ(w.Begin(source), ZipResult::Ok);
      for (const char* name : {"A", "B", "C"})  // adjacent entries: one block in the source
        ASSERT_EQ(w.Add(name, std::string(300, name[0]), "pw", 6), ZipResult::Ok);
      ASSERT_EQ(w.Commit("c"), ZipResult::Ok);
    }
    ZipReader in;
    ASSERT_EQ(in.Open(source, c.from), ZipResult::Ok);
    ZipWriter w(c.to);
    ASSERT_EQ(w.Begin(target), ZipResult::Ok);
    for (const auto& e : in.Entries()) ASSERT_EQ(w.CopyRaw(in, e), ZipResult::Ok);
    ASSERT_EQ(w.Commit("c"), ZipResult::Ok);

    ZipReader out;
    ASSERT_EQ(out.Open(target, c.to), ZipResult::Ok);
    ASSERT_EQ(out.Entries().size(), 3u);
    for (const auto& e : out.Entries()) {
      std::string data;
      EXPECT_EQ(out.Extract(e, "pw", data), ZipResult::Ok) << e.Name;
      EXPECT_EQ(data, std::string(300, e.Name[0]));
    }
  }
}

}  // namespace
}  // namespace orv
