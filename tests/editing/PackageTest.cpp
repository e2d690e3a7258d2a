// The self-running package's block byte for byte, the reader's refusals, the
// package written beside its target, and the copy with the global settings
// that leaves the test's own file alone.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "editing/Package.h"
#include "model/AtomicFile.h"
#include "model/Cp1251.h"
#include "model/TestUnit.h"
#include "model/UtilsUnit.h"
#include "settings/GlobalOptionsUnit.h"
#include "support/Bytes.h"
#include "support/EnvVar.h"
#include "support/TempDir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Hex;
using test::Int;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// The fields after the test as the layout lists them, for the defaults of
// TPackageBlock with the given texts.
std::string DefaultTail(const std::string& comment, const std::string& addition,
                        const std::string& password) {
  // After the test come: the comment with a 4-byte length; the addition with a 1-byte length;
  // BonusSystem 500; font sizes 14 and 12; colour 0; animate speed 20 and the mark flag 1 as
  // single bytes; the password with a 4-byte length; then the eight settings as ints and one-byte
  // flags. All lengths and values together take 51 fixed bytes.
  return Int(static_cast<std::int32_t>(comment.size())) + comment +
         Bytes({static_cast<int>(addition.size())}) + addition + Int(500) + Int(14) + Int(12) +
         Int(0) + Bytes({20, 1}) + Int(static_cast<std::int32_t>(password.size())) + password +
         Bytes({0xFF, 0xFF, 0xFF, 0xFF}) + Bytes({0, 0}) + Int(10) + Bytes({0, 0}) +
         Bytes({0xFF, 0xFF, 0xFF, 0xFF}) + Int(0);
}

TEST(PackageTest, BlockByteForByte) {
  struct Case {
    const char* name;
    std::string test, comment, addition, password;
  };
  const Case cases[] = {
      {"empty texts", "PK-test-bytes", "", "", ""},
      {"all three", "T", "Comment/nsecond line", "Group", "secret"},
      {"empty test", "", "", "", "pw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPackageBlock block;
    block.Test = c.test;
    block.Comment = c.comment;
    block.Addition = c.addition;
    block.Password = c.password;
    const std::string bytes = EncodePackageBlock(block);
    // The length field counts the block without its trailer: the four texts plus the 51 fixed
    // bytes. The trailer is that int32 followed by "SE", 6 bytes in all.
    const auto length = static_cast<std::int32_t>(c.test.size() + c.comment.size() +
                                                  c.addition.size() + c.password.size() + 51);
    const std::string expected = Int(static_cast<std::int32_t>(c.test.size())) + c.test +
                                 DefaultTail(c.comment, c.addition, c.password) + Int(length) +
                                 "SE";
    EXPECT_EQ(Hex(bytes), Hex(expected));
    TPackageBlock back;
    // Bytes before the block are skipped. The reader finds the block from the end of the file
    // through the trailer's length, so any template prefix decodes the same.
    ASSERT_EQ(DecodePackageBlock("template bytes" + bytes, back), TPackageError::None);
    EXPECT_EQ(back, block);
  }
}

TEST(PackageTest, EveryFieldInItsPlace) {
  TPackageBlock block;
  block.Test = "ZZ";
  block.BonusSystem = 100;
  block.QuestFontSize = 20;
  block.AnswerFontSize = 16;
  block.BackColor = 0x00FFEEDD;
  block.AnimateSpeed = 7;
  block.ShowPreMark = false;
  block.Settings = {-1, true, true, 25, true, false, 3, -1};
  // BackColor 0x00FFEEDD is written as the four bytes 00 FF EE DD rather than through Int. The
  // trailer length is 2 + 51 = 53.
  const std::string expected = Int(2) + "ZZ" + Int(0) + Bytes({0}) + Int(100) + Int(20) + Int(16) +
                               Bytes({0x00, 0xFF, 0xEE, 0xDD}) + Bytes({7, 0}) + Int(0) +
                               Bytes({0xFF, 0xFF, 0xFF, 0xFF, 1, 1}) + Int(25) + Bytes({1, 0}) +
                               Int(3) + Bytes({0xFF, 0xFF, 0xFF, 0xFF}) + Int(53) + "SE";
  EXPECT_EQ(Hex(EncodePackageBlock(block)), Hex(expected));
  TPackageBlock back;
  ASSERT_EQ(DecodePackageBlock(expected, back), TPackageError::None);
  EXPECT_EQ(back, block);
}

TEST(PackageTest, AdditionCutAt255Bytes) {
  TPackageBlock block;
  block.Addition = std::string(300, 'a');
  const std::string bytes = EncodePackageBlock(block);
  // The addition's length is stored in one byte, so 300 bytes are cut to 255. The file then holds
  // 255 + 51 fixed + 6 trailer = 312 bytes.
  EXPECT_EQ(bytes.size(), 255u + 51 + 6);
  TPackageBlock back;
  ASSERT_EQ(DecodePackageBlock(bytes, back), TPackageError::None);
  EXPECT_EQ(back.Addition, std::string(255, 'a'));
}

TEST(PackageTest, ReaderRefusesDamagedBlocks) {
  TPackageBlock block;
  block.Test = "test";
  block.Comment = "c";
  block.Password = "pw";
  const std::string good = "ELF-template" + EncodePackageBlock(block);
  // The block here holds 4 test bytes, 1 comment byte and 2 password bytes besides the 51 fixed
  // ones. Stepping back over them and the trailer lands on the test size field.
  const std::size_t start = good.size() - 6 - (4 + 1 + 2 + 51);  // the test size field
  auto withLength = [&](std::uint32_t length) {
    std::string s = good;
    s.replace(s.size() - 6, 4, Int(static_cast<std::int32_t>(length)));
    return s;
  };
  // Offsets are counted from the test size field. Offset 8 is the comment length (4 size bytes +
  // "test"); offset 8 + 5 + 19 = 32 skips the comment's length and byte, the addition length byte,
  // four ints and two flag bytes to reach the password length.
  auto withField = [&](std::size_t offset, std::string_view bytes) {
    std::string s = good;
    s.replace(start + offset, bytes.size(), bytes);
    return s;
  };
  // A comment of one zero byte, no password and the mark switched off: with
  // its length one short every later field still reads, shifted by a byte,
  // and one byte of the block is left over.
  auto zeroComment = [](int commentLength) {
    TPackageBlock b;
    b.Test = "t";
    b.Comment = std::string(1, '\0');
    b.ShowPreMark = false;
    std::string s = EncodePackageBlock(b);
    // Offset 5 is the comment length field, just after the 4-byte test size and the single byte
    // "t".
    s.replace(5, 4, Int(commentLength));
    return s;
  };
  struct Case {
    const char* name;
    std::string bytes;
    TPackageError error;
  };
  const Case cases[] = {
      {"bare template", "ELF-template only", TPackageError::NoMark},
      {"shorter than the mark", "SE", TPackageError::NoMark},
      {"empty", "", TPackageError::NoMark},
      {"wrong mark", good.substr(0, good.size() - 1) + "X", TPackageError::NoMark},
      {"length past the file", withLength(static_cast<std::uint32_t>(good.size())),
       TPackageError::BlockPastFile},
      {"length 0xFFFFFFFF", withLength(0xFFFFFFFFu), TPackageError::BlockPastFile},
      {"test size past the block", withField(0, Int(1000)), TPackageError::FieldPastBlock},
      {"comment length past the block", withField(8, Int(0x7FFFFFFF)),
       TPackageError::FieldPastBlock},
      {"password length past the block", withField(8 + 5 + 19, Int(200)),
       TPackageError::FieldPastBlock},
      {"block cut short", withLength(40), TPackageError::FieldPastBlock},
      {"test size short: every field shifted", withField(0, Int(3)), TPackageError::FieldPastBlock},
      {"lengths one short of the block", zeroComment(0), TPackageError::LengthMismatch},
      {"lengths one past the block", zeroComment(2), TPackageError::FieldPastBlock},
  };
  // Each damaged input is checked twice: once through DecodePackageBlock on the bytes, and once
  // through ReadPackageFile on a file holding the same bytes. Both must report the same error, and
  // the file reader must also fill in a non-empty detail.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPackageBlock out;
    out.Comment = "untouched";
    EXPECT_EQ(DecodePackageBlock(c.bytes, out), c.error);
    // A refused block must leave the output untouched rather than half filled.
    EXPECT_EQ(out.Comment, "untouched");  // a refused block fills nothing
    EXPECT_FALSE(PackageErrorText(c.error).empty());
    // The file reader reads only the file and agrees.
    TempDir dir;
    WriteFileBytes(dir / "pkg", c.bytes);
    std::string detail;
    EXPECT_EQ(ReadPackageFile((dir / "pkg").string(), out, &detail), c.error);
    EXPECT_FALSE(detail.empty());
  }
  TempDir dir;
  TPackageBlock out;
  // Both a missing path and a directory count as read failures, not as blocks without a mark.
  EXPECT_EQ(ReadPackageFile((dir / "missing").string(), out), TPackageError::ReadFailed);
  EXPECT_EQ(ReadPackageFile(dir.path().string(), out), TPackageError::ReadFailed);
}

// A block whose fields all fit but whose values the model gives no meaning
// to: the tester would store records such as "0/0" or "-500/-500". Each is
// refused, naming the value, and fills nothing.
TEST(PackageTest, ValuesOutsideTheModelAreRefused) {
  // The lambdas capture nothing, so they convert to plain function pointers. Each one changes a
  // single field of an otherwise default block.
  const struct {
    const char* what;
    void (*set)(TPackageBlock&);
    const char* named;
  } cases[] = {
      {"greatest mark 0", [](TPackageBlock& b) { b.BonusSystem = 0; }, "BonusSystem 0"},
      {"greatest mark -500", [](TPackageBlock& b) { b.BonusSystem = -500; }, "BonusSystem -500"},
      {"no questions asked", [](TPackageBlock& b) { b.Settings.QuestsCount = 0; }, "QuestsCount 0"},
      {"time limit -7", [](TPackageBlock& b) { b.Settings.GlobalTimeLimit = -7; },
       "GlobalTimeLimit -7"},
      {"right answer -2", [](TPackageBlock& b) { b.Settings.ShowRightAnswer = -2; },
       "ShowRightAnswer -2"},
      {"skips -3", [](TPackageBlock& b) { b.Settings.MissedCount = -3; }, "MissedCount -3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TPackageBlock block;
    block.Test = "test";
    c.set(block);
    const std::string bytes = "ELF-template" + EncodePackageBlock(block);
    TPackageBlock out;
    out.Comment = "untouched";
    EXPECT_NE(DecodePackageBlock(bytes, out), TPackageError::None);
    EXPECT_EQ(out.Comment, "untouched");
    TempDir dir;
    WriteFileBytes(dir / "pkg", bytes);
    std::string detail;
    EXPECT_NE(ReadPackageFile((dir / "pkg").string(), out, &detail), TPackageError::None);
    // The detail must name both the field and its value, for example "BonusSystem 0".
    EXPECT_NE(detail.find(c.named), std::string::npos) << detail;
  }
  // The edges of the ranges are values of the model.
  TPackageBlock edges;
  // BonusSystem 1 and QuestsCount 1 are the smallest accepted values. Each -1 is the lowest
  // accepted value for its setting, and the block round-trips unchanged.
  edges.Test = "test";
  edges.BonusSystem = 1;
  edges.Settings.QuestsCount = 1;
  edges.Settings.GlobalTimeLimit = -1;
  edges.Settings.ShowRightAnswer = -1;
  edges.Settings.MissedCount = -1;
  TPackageBlock out;
  EXPECT_EQ(DecodePackageBlock(EncodePackageBlock(edges), out), TPackageError::None);
  EXPECT_EQ(out, edges);
}

class PackageBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(test_.parent_path());
    WriteFileBytes(template_,
                   "\x7F"
                   "ELF the tester program");
    ::chmod(template_.c_str(), 0755);
    TZipTest maker;
    maker.SetTempBase((dir_ / "maker").string());
    ASSERT_TRUE(maker.CreateNew(test_.string(), "pw"));
    TTestQuestion q;
    q.Text = "Q1";
    TTestAnswer a;
    a.Text = "A1";
    q.Answers.push_back(a);
    maker.AddQuestion(q);
    ASSERT_TRUE(maker.SetTestInfo("About/nthe test"));
    maker.WriteSettings(own_);
    ASSERT_EQ(maker.LastError(), 0);
  }

  TempDir dir_;
  fs::path template_ = dir_ / "tester";
  fs::path test_ = dir_ / "tests" / "t.ts2";
  fs::path target_ = dir_ / "out" / "My test";
  // These values differ from the settings defaults seen in DefaultTail, so a block that carries
  // them shows that the test's own settings were used.
  TTestSettings own_{300, true, false, 5, true, true, 0, 2};
};

// With UseGlobalSettings off, the package is the template's bytes followed by a block. The block
// holds a compact copy of the test, its info as the comment, the options' addition and bonus, the
// password and own_.
TEST_F(PackageBuildTest, OwnSettingsEmbedACompactCopyOfTheTest) {
  fs::create_directories(target_.parent_path());
  TGlobalOptions options;
  options.UseGlobalSettings = false;
  options.LogoAdditionField = Utf8ToCp1251("Группа");
  options.BonusSystem = 5;
  std::string detail;
  ASSERT_EQ(MakePackage(template_.string(), test_.string(), "pw", options, (dir_ / "work").string(),
                        target_.string(), nullptr, &detail),
            TMakePackage::Made)
      << detail;
  const std::string bytes = ReadFileBytes(target_);
  const std::string tmpl = ReadFileBytes(template_);
  EXPECT_EQ(bytes.substr(0, tmpl.size()), tmpl);
  TPackageBlock block;
  ASSERT_EQ(ReadPackageFile(target_.string(), block), TPackageError::None);
  // The test's changes were appended, so its file still holds what they
  // replaced; the package holds the live entries only, as stored.
  TZipTest source;
  source.SetTempBase((dir_ / "check").string());
  ASSERT_TRUE(source.Open(test_.string(), "pw"));
  // The source file holds dead bytes. The embedded copy has none yet still opens with its one
  // question, so the package stores a compacted file, not a raw copy.
  ASSERT_GT(source.DeadBytes(), 0u);
  const std::string compact = (dir_ / "compact.ts2").string();
  ASSERT_TRUE(source.SaveCompactCopy(compact));
  EXPECT_EQ(block.Test, ReadFileBytes(compact));
  WriteFileBytes(dir_ / "embedded.ts2", block.Test);
  TZipTest embedded;
  embedded.SetTempBase((dir_ / "check").string());
  ASSERT_TRUE(embedded.Open((dir_ / "embedded.ts2").string(), "pw"));
  EXPECT_EQ(embedded.DeadBytes(), 0u);
  EXPECT_EQ(embedded.QuestCount(), 1);
  EXPECT_EQ(block.Comment, "About/nthe test");
  EXPECT_EQ(block.Addition, options.LogoAdditionField);
  EXPECT_EQ(block.BonusSystem, 5);
  EXPECT_EQ(block.Password, "pw");
  EXPECT_EQ(block.Settings, own_);
  EXPECT_EQ(bytes.size(), tmpl.size() + block.Test.size() + block.Comment.size() +
                              block.Addition.size() + block.Password.size() + 51 + 6);
  struct stat st {};
  ASSERT_EQ(::stat(target_.c_str(), &st), 0);
  // umask can only be read by setting it, so the lambda sets 0 and restores the old mask. The
  // package's execute bits must equal 0111 minus what the mask clears.
  EXPECT_EQ(
      st.st_mode & 0111, 0111 & ~[] {
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
      }());
}

// Global settings must reach the package, and the embedded test's own settings, through a copy.
// The test file stays byte-identical, and no .ts2 copy remains in the working folder.
TEST_F(PackageBuildTest, GlobalSettingsGoIntoACopyNeverIntoTheTest) {
  fs::create_directories(target_.parent_path());
  const std::string before = ReadFileBytes(test_);
  TGlobalOptions options;
  options.UseGlobalSettings = true;
  options.TestSettings = {-1, false, true, 3, false, false, 1, 0};
  ASSERT_EQ(MakePackage(template_.string(), test_.string(), "pw", options, (dir_ / "work").string(),
                        target_.string(), nullptr, nullptr),
            TMakePackage::Made);
  EXPECT_EQ(ReadFileBytes(test_), before);  // the test folder's file, byte for byte
  TPackageBlock block;
  ASSERT_EQ(ReadPackageFile(target_.string(), block), TPackageError::None);
  EXPECT_EQ(block.Settings, options.TestSettings);
  // The embedded test holds the global settings too.
  WriteFileBytes(dir_ / "embedded.ts2", block.Test);
  TZipTest embedded;
  embedded.SetTempBase((dir_ / "check").string());
  ASSERT_TRUE(embedded.Open((dir_ / "embedded.ts2").string(), "pw"));
  TTestSettings inside;
  embedded.ReadSettings(inside);
  EXPECT_EQ(inside, options.TestSettings);
  EXPECT_EQ(embedded.QuestCount(), 1);
  // No copy is left in the working folder.
  for (const auto& entry : fs::recursive_directory_iterator(dir_ / "work"))
    EXPECT_NE(entry.path().extension(), ".ts2") << entry.path();
}

// The suite's default options: global settings in force, and the working
// folder the system's temporary folder, which is also where any test object
// not yet given a base keeps its files.
TEST_F(PackageBuildTest, DefaultOptionsMakeAPackage) {
  // TMPDIR points into dir_, and options.TmpDir, taken from TempFolder, serves as the working
  // folder. The package must still build and pass CheckPackageTest.
  const test::EnvVar tmp("TMPDIR", (dir_ / "tmp").string());
  fs::create_directories(dir_ / "tmp");
  fs::create_directories(target_.parent_path());
  TGlobalOptions options;
  options.TmpDir = TempFolder();
  ASSERT_TRUE(options.UseGlobalSettings);
  std::string detail;
  ASSERT_EQ(MakePackage(template_.string(), test_.string(), "pw", options, options.TmpDir,
                        target_.string(), nullptr, &detail),
            TMakePackage::Made)
      << detail;
  TPackageBlock block;
  ASSERT_EQ(ReadPackageFile(target_.string(), block), TPackageError::None);
  EXPECT_EQ(block.Settings, options.TestSettings);
  EXPECT_EQ(CheckPackageTest(block, &detail), TPackageError::None) << detail;
}

// The Editor makes packages under a base of their own while its other test
// objects keep their files in the process's folder of the system's
// temporary folder: those files stay.
TEST_F(PackageBuildTest, OtherTestsWorkingFilesStay) {
  const test::EnvVar tmp("TMPDIR", (dir_ / "tmp").string());
  fs::create_directories(dir_ / "tmp");
  fs::create_directories(target_.parent_path());
  // other gets no SetTempBase, so it keeps its files in the default work folder. MakePackage then
  // works under TmpDir + "PACKAGE", and the file planted beside other's files must survive.
  TZipTest other;
  ASSERT_TRUE(other.Open(test_.string(), "pw"));
  ASSERT_FALSE(other.WorkFolder().empty());
  const fs::path extracted = fs::path(other.WorkFolder()) / "extracted.bmp";
  WriteFileBytes(extracted, "picture");
  TGlobalOptions options;
  options.TmpDir = TempFolder();
  ASSERT_EQ(MakePackage(template_.string(), test_.string(), "pw", options,
                        options.TmpDir + "PACKAGE", target_.string(), nullptr, nullptr),
            TMakePackage::Made);
  ASSERT_TRUE(fs::exists(extracted));
  EXPECT_EQ(ReadFileBytes(extracted), "picture");
}

TEST_F(PackageBuildTest, FailuresLeaveTheOldTargetAndNoPartialFile) {
  fs::create_directories(target_.parent_path());
  WriteFileBytes(target_, "the old package");
  TGlobalOptions options;
  options.UseGlobalSettings = false;
  // A wrong password yields TestUnreadable and sets openError to a non-zero code.
  std::uint8_t openError = 0;
  EXPECT_EQ(MakePackage(template_.string(), test_.string(), "wrong", options,
                        (dir_ / "work").string(), target_.string(), &openError, nullptr),
            TMakePackage::TestUnreadable);
  EXPECT_NE(openError, 0);
  EXPECT_EQ(MakePackage((dir_ / "no template").string(), test_.string(), "pw", options,
                        (dir_ / "work").string(), target_.string(), nullptr, nullptr),
            TMakePackage::BuildFailed);
  // The test or the template chosen as the target: both stay as they were.
  const std::string test = ReadFileBytes(test_);
  const std::string tmpl = ReadFileBytes(template_);
  // Choosing the test or the template itself as the target fails, and neither file changes.
  for (const fs::path& self : {test_, template_})
    EXPECT_EQ(MakePackage(template_.string(), test_.string(), "pw", options,
                          (dir_ / "work").string(), self.string(), nullptr, nullptr),
              TMakePackage::BuildFailed)
        << self;
  EXPECT_EQ(ReadFileBytes(test_), test);
  EXPECT_EQ(ReadFileBytes(template_), tmpl);
  // A disk that fills up in the middle of the test's bytes.
  SetWriteFailureAfter(40);
  std::string detail;
  EXPECT_EQ(MakePackage(template_.string(), test_.string(), "pw", options, (dir_ / "work").string(),
                        target_.string(), nullptr, &detail),
            TMakePackage::BuildFailed);
  SetWriteFailureAfter(std::nullopt);
  EXPECT_FALSE(detail.empty());
  EXPECT_EQ(ReadFileBytes(target_), "the old package");
  // After the failed write the target folder holds only the old target, so no partial or temporary
  // file is left behind.
  for (const auto& entry : fs::directory_iterator(target_.parent_path()))
    EXPECT_EQ(entry.path(), target_) << "left behind";
}

}  // namespace
}  // namespace orv
