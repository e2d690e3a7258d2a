// The Editor's "Создать \"Tamarind\" тест": its places, the missing template
// and the unreadable test said as such, the save step, and a package made
// with the test's remembered password and the options' look.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QToolBar>
#include <filesystem>

#include "editing/Package.h"
#include "editor/MainFormUnit.h"
#include "editor/PleaseWaitFormUnit.h"
#include "model/Cp1251.h"
#include "model/TestUnit.h"
#include "model/UtilsUnit.h"
#include "qtsupport/ModalScript.h"
#include "qtsupport/QtText.h"
#include "settings/SuiteFolder.h"
#include "support/EnvVar.h"
#include "support/TempDir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TModalScript;
using test::WriteFileBytes;

// Turns a UTF-8 literal into a QString, so the Russian texts written in this source compare
// directly with the texts of actions and message boxes.
QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// Each test gets its own temporary folder holding the options file, a Tests folder with one
// password-protected test, and a template file. The suite folder points at that folder for the
// test's lifetime.
class PackageActionTest : public ::testing::Test {
 protected:
  PackageActionTest() {
    // The destructor sets the override back to an empty string, so later tests do not see this
    // temporary folder.
    SetSuiteFolderOverride(dir.path().string());
    TGlobalOptions options;
    // The options are loaded, changed and saved back, so fields not set here keep whatever
    // LoadOptions gave them.
    LoadOptions(options, (dir / "ORVNet.cin").string());
    options.TmpDir = (dir / "tmp").string() + "/";
    options.UseGlobalSettings = false;
    // The package's Addition field is later expected to equal this value, in CP1251.
    options.LogoAdditionField = Utf8ToCp1251("Класс");
    SaveOptions(options, (dir / "ORVNet.cin").string());
    fs::create_directories(dir / "Tests");
    TZipTest zt;
    // The maker's scratch files go under their own base, apart from the folder the window uses
    // later.
    zt.SetTempBase((dir / "maker").string());
    // The password "key" is what Window(true) puts in the keeper and what the finished package
    // must carry.
    EXPECT_TRUE(zt.CreateNew((dir / "Tests" / "geo.ts2").string(), "key"));
    EXPECT_TRUE(zt.SetCaption(Utf8ToCp1251("География")));
    // One question with a single empty answer is enough for the test to have content to pack.
    TTestQuestion q;
    q.Text = "Q";
    q.Answers.resize(1);
    zt.AddQuestion(q);
    // The template only has to exist as a file. Its owner gets read, write and execute rights, and
    // no one else gets any.
    WriteFileBytes(dir / "template",
                   "\x7F"
                   "ELF tester");
    fs::permissions(dir / "template", fs::perms::owner_all);
  }
  ~PackageActionTest() override { SetSuiteFolderOverride(""); }

  // Builds a main window over the fixture's folder with geo.ts2 selected. When `knowPassword` is
  // false, the keeper holds no password for the test, so the action cannot read it.
  std::unique_ptr<TfMain> Window(bool knowPassword) {
    auto w = std::make_unique<TfMain>(LoadEditorSetup());
    // Without this, destroying the window at the end of a test could ask a question that no script
    // answers.
    w->AskBeforeClose = false;
    w->TamarindTemplate = (dir / "template").string();
    // Stands in for the file dialog and records each request in `asked`. A save dialog without a
    // default suffix is recorded as "title | filter", anything else as "unexpected dialog". The
    // answer given back is `chosen`; an empty `chosen` is how the tests cancel.
    w->ChooseFile = [this](TfMain::FileDialog kind, std::string_view title, std::string_view filter,
                           const QString& suffix) {
      asked.push_back(kind == TfMain::FileDialog::Save && suffix.isEmpty()
                          ? Cp1251ToUtf8(std::string(title)) + " | " +
                                Cp1251ToUtf8(std::string(filter))
                          : std::string("unexpected dialog"));
      return chosen;
    };
    // The keeper is keyed by the bare file name, not the full path.
    if (knowPassword) w->Keeper().SetPassword("geo.ts2", "key", false);
    w->Prepare();
    w->SelectFile((dir / "Tests" / "geo.ts2").string());
    return w;
  }

  // Runs the action and returns the message boxes it showed.
  QStringList Run(TfMain& w) {
    QStringList messages;
    TModalScript script;
    // Every message box is recorded, as its title and text joined by " | " (which the expected
    // strings show), and then answered so the action can go on. The number of boxes is what the
    // tests check.
    script.On("QMessageBox", [&](QWidget* box) {
      messages << test::MessageText(box);
      test::AnswerMessage(box);
    });
    w.Action("actCreateTamarind")->trigger();
    // Any modal window the script has no handler for is listed here, and the list is printed on
    // failure.
    EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
    return messages;
  }

  test::TempDir dir;
  QString chosen;
  // One entry per file dialog the action asked for, in order.
  std::vector<std::string> asked;
};

// The action appears in both the File menu and the main toolbar, and is enabled because Window has
// selected a test.
TEST_F(PackageActionTest, InTheMenusAndEnabledWithASelection) {
  auto w = Window(true);
  QAction* a = w->Action("actCreateTamarind");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->text(), U("Создать \"Tamarind\" тест"));
  EXPECT_EQ(a->statusTip(),
            U("Создать независимую тестирующую программу на основе текущего теста"));
  EXPECT_TRUE(w->findChild<QMenu*>("mnuFile")->actions().contains(a));
  EXPECT_TRUE(w->findChild<QToolBar*>("tbMain")->actions().contains(a));
  EXPECT_TRUE(a->isEnabled());
}

TEST_F(PackageActionTest, MissingTemplateAndUnreadableTestAreSaid) {
  auto w = Window(false);
  // Pointed at a path that does not exist, the action stops with one message naming that path.
  w->TamarindTemplate = (dir / "no such tester").string();
  QStringList messages = Run(*w);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages[0], U("Произошла ошибка | Не найден файл \"") +
                             QString::fromStdString((dir / "no such tester").string()) +
                             U("\". Без него невозможно создать самозапускаемый тест!"));
  w->TamarindTemplate = (dir / "template").string();
  messages = Run(*w);  // the password is not known
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith(
      U("Произошла ошибка | Не удается прочитать содержимое теста. Произошла ошибка \"")))
      << messages[0].toStdString();
  // Both failures come before the save dialog: the template and the test's contents are checked
  // before a target is asked for.
  EXPECT_TRUE(asked.empty());
}

// The suite's default options: global settings in force, working files in
// the system's temporary folder. The package carries the global settings.
TEST_F(PackageActionTest, MakesThePackageWithTheDefaultOptions) {
  // TMPDIR is redirected for the rest of this test and the folder is created, so working files in
  // the system's temporary folder stay inside dir.
  const test::EnvVar tmp("TMPDIR", (dir / "system-tmp").string());
  fs::create_directories(dir / "system-tmp");
  TGlobalOptions options;
  LoadOptions(options, (dir / "ORVNet.cin").string());
  // A default-constructed TGlobalOptions supplies the suite's default for UseGlobalSettings; the
  // assertion below confirms that default is true.
  const TGlobalOptions defaults;
  options.UseGlobalSettings = defaults.UseGlobalSettings;
  options.TmpDir = TempFolder();
  ASSERT_TRUE(options.UseGlobalSettings);
  ASSERT_TRUE(SaveOptions(options, (dir / "ORVNet.cin").string()));
  auto w = Window(true);
  const fs::path target = dir / "geo";
  chosen = QString::fromStdString(target.string());
  const QStringList messages = Run(*w);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith(U("Информация ... | Программа \"")))
      << messages[0].toStdString();
  TPackageBlock block;
  ASSERT_EQ(ReadPackageFile(target.string(), block), TPackageError::None);
  // With global settings in force, the package's settings equal the TestSettings from the saved
  // options.
  EXPECT_EQ(block.Settings, options.TestSettings);
}

TEST_F(PackageActionTest, MakesThePackageOrSaysItCouldNot) {
  auto w = Window(true);
  // Kept to show afterwards that making the package leaves the test file byte for byte as it was.
  const std::string before = ReadFileBytes(dir / "Tests" / "geo.ts2");
  // Cancelled: nothing written, nothing said.
  EXPECT_TRUE(Run(*w).isEmpty());
  // The cancelled run still asked once, for a save dialog with this title and filter.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "Укажите место и имя создаваемой программы | Все файлы (*)|*");

  const fs::path target = dir / "out" / "geo";
  // The parent folder must exist; the last case in this test shows what happens when it does not.
  fs::create_directories(target.parent_path());
  chosen = QString::fromStdString(target.string());
  QStringList messages = Run(*w);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith(U("Информация ... | Программа \"") + chosen +
                                     U("\" была успешно сгенерирована.")))
      << messages[0].toStdString();
  // The success message also warns that the package does not protect the right answers.
  EXPECT_TRUE(messages[0].contains(U("не защищает правильные ответы")));
  // The wait window is hidden again when the action ends, and it keeps the text it showed.
  EXPECT_FALSE(w->Wait()->isVisible());
  EXPECT_EQ(w->Wait()->Text(), U("Подождите, идет создание программы ..."));
  TPackageBlock block;
  ASSERT_EQ(ReadPackageFile(target.string(), block), TPackageError::None);
  EXPECT_EQ(block.Password, "key");
  EXPECT_EQ(block.Addition, Utf8ToCp1251("Класс"));
  // The test's live entries as stored, as its compact copy holds them.
  {
    // The reference bytes come from opening the test with its password and saving a compact copy.
    // The inner block ends `source` before compact.ts2 is read.
    TZipTest source;
    source.SetTempBase((dir / "check").string());
    ASSERT_TRUE(source.Open((dir / "Tests" / "geo.ts2").string(), "key"));
    ASSERT_TRUE(source.SaveCompactCopy((dir / "compact.ts2").string()));
  }
  EXPECT_EQ(block.Test, ReadFileBytes(dir / "compact.ts2"));
  EXPECT_EQ(ReadFileBytes(dir / "Tests" / "geo.ts2"), before);

  // A target in a folder that does not exist: the failure message.
  chosen = QString::fromStdString((dir / "missing" / "geo").string());
  // dir/missing is never created, so writing fails and exactly one message says so.
  messages = Run(*w);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages[0], U("Произошла ошибка | Не удалось создать самозапускаемый тест! "
                           "Попробуйте задать другое имя файла"));
}

}  // namespace
}  // namespace orv
