/*
 * Checks the text, file-name, folder, formatting and byte helpers by feeding each one fixed inputs
 * and comparing the results with literal expectations, mostly through case tables that name the
 * failing input. Some tests rely on process-wide state that they set first: the random generator's
 * seed, the locale's decimal separator, and a fixed clock. MakeUndeletable locks a file so that
 * the folder-deletion failure path can be reached, and the test calls its undo function before
 * checking anything.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>

#include "model/ConstantsUnit.h"
#include "model/Cp1251.h"
#include "model/Random.h"
#include "model/UtilsUnit.h"
#include "model/ZipArchive.h"
#include "support/FixedClock.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using namespace orv::literals;
namespace fs = std::filesystem;

TEST(TextHelpers, NormalizeSpaces) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"  a   b ", "a b"}, {"a  ", "a "},  {"", ""},           {"   ", ""},
      {" a", "a"},         {"a b", "a b"}, {"a\t b", "a\t b"},  // only the space counts
  };
  // The input is quoted in the failure message so that empty and all-space inputs stay visible.
  for (const auto& c : cases) EXPECT_EQ(NormalizeSpaces(c.in), c.out) << '"' << c.in << '"';
  EXPECT_EQ(TrimLeadingSpaces("  a b "), "a b ");
}

TEST(TextHelpers, LineBreakEncodings) {
  // A CRLF, a lone LF and a lone CR each become "/n", but the lone CR at the very end leaves no
  // marker here.
  EXPECT_EQ(EncodeLineBreaks("a\r\nb\nc\r"), "a/nb/nc");
  EXPECT_EQ(DecodeLineBreaks("a/nb"), "a\r\nb");
  EXPECT_EQ(DecodeLineBreaksLF("a/nb/n"), "a\nb\n");
  // A text that itself holds "/n" comes back with a line break there.
  EXPECT_EQ(DecodeLineBreaks(EncodeLineBreaks("x/ny\nz")), "x\r\ny\r\nz");
  // A CRLF pair survives the round trip as one break, not two.
  EXPECT_EQ(DecodeLineBreaks(EncodeLineBreaks("one\r\ntwo")), "one\r\ntwo");
  EXPECT_EQ(RemoveCR("a\r\nb\r"), "a\nb");
  // A CR is added only before an LF that lacks one, so an existing CRLF is not doubled.
  EXPECT_EQ(LFToCRLF("a\nb\r\nc"), "a\r\nb\r\nc");
  EXPECT_EQ(LFToCRLF("\nx"), "\nx");  // an LF in the first position stays alone
}

TEST(TextHelpers, SplitLinesTakesEveryKindOfBreak) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (Lines{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines("a\r\n"), (Lines{"a"}));  // a final break adds no line
  // Leading breaks give empty lines; only a final break is dropped.
  EXPECT_EQ(SplitLines("\r\n\r\nx"), (Lines{"", "", "x"}));
  EXPECT_EQ(SplitLines("a\n\r"), (Lines{"a", ""}));  // LF then a lone CR: two breaks
  EXPECT_TRUE(SplitLines("").empty());
}

TEST(TextHelpers, YesNo) {
  EXPECT_EQ(YesNoText(true), "Да"_w);
  EXPECT_EQ(YesNoText(false), "Нет"_w);
  // Case is ignored but spaces are not: "ДА" passes while "Да " fails.
  EXPECT_TRUE(IsYesText("да"_w));
  EXPECT_TRUE(IsYesText("ДА"_w));
  EXPECT_FALSE(IsYesText("Да "_w));
  EXPECT_FALSE(IsYesText("Нет"_w));
}

TEST(FileNameHelpers, PathsAndNames) {
  // An empty path gets no separator added.
  EXPECT_EQ(IncludeBackslash(""), "");
  EXPECT_EQ(IncludeBackslash("/tmp"), "/tmp/");
  EXPECT_EQ(IncludeBackslash("/tmp/"), "/tmp/");
  EXPECT_EQ(ChangeExtension("a/b.c/test.ts2", "QST"), "a/b.c/test.QST");
  // The new extension may be given with or without its dot.
  EXPECT_EQ(ChangeExtension("Q1234567.QST", ".!!!"), "Q1234567.!!!");
  // An empty extension strips only the last one, so "a.b.c" keeps ".b".
  EXPECT_EQ(ChangeExtension("a.b.c", ""), "a.b");
  EXPECT_EQ(ChangeExtension("dir.x/name", "txt"), "dir.x/name.txt");
  EXPECT_EQ(ExtractFileName("/a/b/c.jpg"), "c.jpg");
  // Only the last path component is searched, so the dot in "a.d" is not an extension; the
  // extension keeps its dot and its case.
  EXPECT_EQ(ExtractFileExt("/a.d/c"), "");
  EXPECT_EQ(ExtractFileExt("c.JPeg"), ".JPeg");
  for (char c : std::string("\\/:*?\"<>|"))
    EXPECT_TRUE(HasInvalidFileNameChars(std::string("a") + c));
  EXPECT_FALSE(HasInvalidFileNameChars("Тест_от_2026.ts2"_w));
}

// One validator serves archive entry names (the default rules) and the
// dialogue's attachment names (12 bytes, ':' allowed, no ".." anywhere).
TEST(FileNameHelpers, BareFileNames) {
  // Attachment rules: at most 12 bytes, ':' accepted, and ".." refused anywhere in the name.
  const BareNameRules attach{.MaxLength = 12, .RefuseColon = false, .RefuseDoubleDot = true};
  const struct {
    std::string name;
    bool entry, attachment;
  } cases[] = {
      {"A1B2C3D4.QST", true, true},
      {".hidden", true, true},
      {"\xD2\xE5\xF1\xF2.QST", true, true},  // Windows-1251 bytes
      {"", false, false},
      {".", false, false},
      {"..", false, false},
      {"/", false, false},
      {"a/b", false, false},
      {"../x", false, false},
      {"a\\b", false, false},
      {std::string("a\0b", 3), false, false},
      {"C:x", false, true},
      {"x..y", true, false},
      {"..abc", true, false},
      {"ABCDEFGHI.JPG", true, false},  // 13 bytes
      {std::string(255, 'a'), true, false},
      {std::string(256, 'a'), false, false},
  };
  // The default IsBareFileName and IsSafeEntryName must agree on every case, and the attachment
  // rules are checked on the same names.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsBareFileName(c.name), c.entry);
    EXPECT_EQ(IsSafeEntryName(c.name), c.entry);
    EXPECT_EQ(IsBareFileName(c.name, attach), c.attachment);
  }
}

TEST(FileNameHelpers, UniqueFileNameAvoidsExistingFiles) {
  test::TempDir dir;
  // Seeding makes the drawn name repeatable, so the second call below can be compared with the
  // first.
  Rng().Seed(7);
  const std::string first = UniqueFileName(dir.path().string(), ".tmp");
  // 12 characters: 8 drawn from kFileNameAlphabet plus ".tmp".
  EXPECT_EQ(ExtractFileName(first).size(), 12u);
  for (char c : ExtractFileName(first).substr(0, 8))
    EXPECT_NE(kFileNameAlphabet.find(c), std::string_view::npos);
  // Occupy the first draw: the same seed must then give another name.
  std::ofstream(first).put('x');
  // The same seed repeats the same first draw, so a different result shows that the existing file
  // was skipped.
  Rng().Seed(7);
  EXPECT_NE(UniqueFileName(dir.path().string(), ".tmp"), first);
}

TEST(FolderHelpers, DeleteFolderContentsEmptiesButKeepsTheFolder) {
  test::TempDir dir;
  const fs::path root = dir / "work";
  fs::create_directories(root / "sub" / "deeper");
  std::ofstream(root / "a.txt") << "a";
  std::ofstream(root / "sub" / "b.txt") << "b";
  std::ofstream(root / "sub" / "deeper" / "c.txt") << "c";
  fs::permissions(root / "a.txt", fs::perms::owner_read);  // read-only loses its mark
  // A link to a folder outside must be removed as a link, never followed.
  fs::create_directories(dir / "outside");
  std::ofstream(dir / "outside" / "keep.txt") << "keep";
  fs::create_directory_symlink(dir / "outside", root / "link");

  EXPECT_TRUE(DeleteFolderContents(root));
  EXPECT_TRUE(fs::exists(root));
  EXPECT_TRUE(fs::is_empty(root));
  EXPECT_TRUE(fs::exists(dir / "outside" / "keep.txt"));
  // A folder that does not exist reports false.
  EXPECT_FALSE(DeleteFolderContents(dir / "missing"));
}

// Makes a file that cannot be deleted: a read-only folder stops everyone but
// root; for root, the file system's immutable flag does. Returns a function
// that undoes it, or nullptr when neither is available.
std::function<void()> MakeUndeletable(const fs::path& folder, const fs::path& file) {
  // Without root, a folder with only read and exec permission blocks unlinking the entries inside
  // it; undo restores full owner rights.
  if (geteuid() != 0) {
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    return [folder] { fs::permissions(folder, fs::perms::owner_all); };
  }
  // Root ignores permission bits, so the immutable flag is set through ioctl on an open descriptor
  // instead.
  const int fd = open(file.c_str(), O_RDONLY);
  if (fd < 0) return nullptr;
  int flags = 0;
  bool immutable = false;
  // If the flags cannot be read or set (for example, on a file system without them), the
  // descriptor is closed and nullptr means no lock is available.
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
    flags |= FS_IMMUTABLE_FL;
    immutable = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  if (!immutable) {
    close(fd);
    return nullptr;
  }
  // The descriptor stays open until undo runs; mutable lets the captured flags be cleared before
  // they are written back.
  return [fd, flags]() mutable {
    flags &= ~FS_IMMUTABLE_FL;
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
    close(fd);
  };
}

TEST(FolderHelpers, DeleteFolderContentsReportsFailure) {
  test::TempDir dir;
  const fs::path root = dir / "work";
  fs::create_directories(root / "locked");
  std::ofstream(root / "locked" / "f.txt") << "f";
  const auto undo = MakeUndeletable(root / "locked", root / "locked" / "f.txt");
  if (!undo) GTEST_SKIP() << "no way to make a file undeletable here";
  // Everything is observed before undo() and only checked after it, so the file is unlocked before
  // any expectation is evaluated.
  const bool result = DeleteFolderContents(root);
  const bool fileStays = fs::exists(root / "locked" / "f.txt");
  const bool folderStays = fs::exists(root / "locked");
  undo();
  EXPECT_FALSE(result);
  EXPECT_TRUE(fileStays);
  EXPECT_TRUE(folderStays);  // emptied as far as possible, but not removed
}

TEST(Formatting, DefaultTestNameHasNoLeadingZeros) {
  // Month, day, hour, minute and second are all single digits here, so any zero padding would show
  // as "03" or "07".
  const test::FixedClock clock({2026, 3, 5, 7, 8, 9, 0});
  EXPECT_EQ(Cp1251ToUtf8(DefaultTestName()), "Тест_от_2026_3_5_7_8_9");
}

TEST(Formatting, FormatSizeCutsToOneDecimalWithTheLocaleSeparator) {
  LocaleFormats f;
  f.DecimalSeparator = ',';
  // SetLocale is process-wide, and FormatSize reads the separator from it.
  SetLocale(f);
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 B"},          {1024, "1024 B"},        {1025, "1 kB"},       {1536, "1,5 kB"},
      {1126, "1 kB"},      {2047, "1,9 kB"},        {1048576, "1024 kB"}, {1048577, "1 MB"},
      {1572864, "1,5 MB"}, {5ull << 30, "5120 MB"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatSize(c.bytes), c.text) << c.bytes;
  f.DecimalSeparator = '.';
  SetLocale(f);
  EXPECT_EQ(FormatSize(1536), "1.5 kB");
}

TEST(Formatting, FormatSeconds) {
  const struct {
    std::int64_t seconds;
    bool withMinutes;
    const char* text;
  } cases[] = {
      {60, false, "60 сек"}, {61, false, "1 мин 1 сек"},    {5, true, "0 мин 5 сек"},
      {0, false, "0 сек"},   {3600, false, "60 мин 0 сек"},
  };
  // Minutes appear only past 60 seconds or when asked for, and there is no hour unit: 3600 gives
  // 60 minutes.
  for (const auto& c : cases)
    EXPECT_EQ(Cp1251ToUtf8(FormatSeconds(c.seconds, c.withMinutes)), c.text) << c.seconds;
}

TEST(Formatting, FormatDateTimeUsesTheGivenPattern) {
  // The pattern zero-pads each field, unlike DefaultTestName.
  EXPECT_EQ(FormatDateTime({2026, 12, 1, 9, 5, 3, 0}, "%d.%m.%Y %H:%M:%S"), "01.12.2026 09:05:03");
}

TEST(ByteHelpers, BigEndian) {
  // The first byte is the high one: 0x01 * 256 + 0x2C = 300.
  EXPECT_EQ(MakeWord(0x01, 0x2C), 300);
  EXPECT_EQ(IntToBytesBE(0x01020304), std::string("\x01\x02\x03\x04"));
  EXPECT_EQ(BytesBEToInt(std::string("\xFF\x00\x00\x01", 4)), 0xFF000001u);
  EXPECT_EQ(BytesBEToInt(IntToBytesBE(123456789)), 123456789u);
  // A short input is padded with zeros at its low end.
  EXPECT_EQ(BytesBEToInt("\x01"), 0x01000000u);  // missing bytes read as 0
}

}  // namespace
}  // namespace orv
