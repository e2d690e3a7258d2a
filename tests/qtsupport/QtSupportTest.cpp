// The Qt support layer: texts across the code page edge, locale formats,
// single-instance locks, opacity and colours, the help book and the stamps
// that mark the suite's files.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTextBrowser>
#include <QWidget>

#include "model/Cp1251.h"
#include "qtsupport/Help.h"
#include "qtsupport/ModuleInfo.h"
#include "qtsupport/QtLocale.h"
#include "qtsupport/QtText.h"
#include "qtsupport/SingleInstance.h"
#include "qtsupport/SuiteStyle.h"
#include "qtsupport/WindowTools.h"
#include "support/TempDir.h"

namespace orv {
namespace {

TEST(QtText, CyrillicRoundTripsAndForeignCharactersBecomeQuestionMarks) {
  const std::string cp1251 = Utf8ToCp1251("Ёжик в тумане №5 — «да»");
  const QString q = ToQt(cp1251);
  EXPECT_EQ(q, QStringLiteral("Ёжик в тумане №5 — «да»"));
  EXPECT_EQ(FromQt(q), cp1251);
  EXPECT_EQ(FromQt(QStringLiteral("a\u4e2db")), "a?b");
  // Every byte survives the trip, the unassigned 0x98 included.
  std::string all;
  // This builds all 255 byte values from 1 through 255, one of each, so the round trip is checked
  // against the whole code page.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(FromQt(ToQt(all)), all);
}

TEST(QtLocale, QtFormatsBecomeStrftimeFormats) {
  const struct {
    const char* qt;
    std::string strftime;
  } cases[] = {
      {"dd.MM.yyyy", "%d.%m.%Y"},
      {"d.M.yy", "%d.%m.%y"},
      {"HH:mm:ss", "%H:%M:%S"},
      {"H:mm:ss t", "%H:%M:%S"},  // the zone is dropped with its space
      {"h:mm:ss AP", "%I:%M:%S %p"},
      {"HH:mm:ss.zzz", "%H:%M:%S"},
      {"dddd, d MMMM yyyy", "%A, %d %B %Y"},
      {"yyyy-MM-dd'T'HH:mm", "%Y-%m-%dT%H:%M"},
      {"'100%' dd", "100%% %d"},
      {"d 'o''clock'", "%d o'clock"},
  };
  // Streaming the Qt pattern into the failure message names the case that failed.
  for (const auto& c : cases)
    EXPECT_EQ(QtFormatToStrftime(QString::fromLatin1(c.qt)), c.strftime) << c.qt;
  // Literal text outside Latin comes out as cp1251 bytes, not UTF-8, so the expected value
  // converts "г." the same way.
  EXPECT_EQ(QtFormatToStrftime(QStringLiteral("d MMMM yyyy 'г.'")),
            std::string("%d %B %Y ") + Utf8ToCp1251("г."));
}

// The separators and formats come from the QLocale passed in. The US short date has a two-digit
// year (%y), while the Russian one has four (%Y).
TEST(QtLocale, RussianAndEnglishLocalesGiveTheirSeparatorsAndFormats) {
  const LocaleFormats ru = LocaleFormatsFrom(QLocale(QLocale::Russian, QLocale::Russia));
  EXPECT_EQ(ru.DecimalSeparator, ',');
  EXPECT_EQ(ru.ShortDateFormat, "%d.%m.%Y");
  EXPECT_EQ(ru.LongTimeFormat, "%H:%M:%S");
  const LocaleFormats us = LocaleFormatsFrom(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(us.DecimalSeparator, '.');
  EXPECT_EQ(us.ShortDateFormat, "%m/%d/%y");
  EXPECT_EQ(us.LongTimeFormat, "%I:%M:%S %p");
}

// Each test points XDG_RUNTIME_DIR at a new temporary folder, so its lock files land there and
// never meet another test's locks. TearDown puts back the value saved in SetUp.
class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::chmod(dir_.path().c_str(), 0700);  // Qt accepts only a private runtime folder
    old_ = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QByteArray(dir_.path().c_str()));
  }
  void TearDown() override { qputenv("XDG_RUNTIME_DIR", old_); }
  test::TempDir dir_;
  QByteArray old_;
};

// A lock belongs to its name. A second holder of the same name is refused while the first lives,
// and a different name does not interfere. Once the first object is destroyed by reset(), the name
// can be taken again.
TEST_F(SingleInstanceTest, SecondHolderIsRefusedUntilTheFirstEnds) {
  auto first = std::make_unique<TSingleInstance>("ORVNET - Editor");
  ASSERT_TRUE(first->Held());
  // The lock file is the runtime folder plus the name with ".lock" added, spaces kept.
  EXPECT_TRUE(QFile::exists(QString::fromStdString((dir_ / "ORVNET - Editor.lock").string())));
  {
    TSingleInstance second("ORVNET - Editor");
    EXPECT_FALSE(second.Held());
    TSingleInstance other("ORVNET - Halyard");  // another program is independent
    EXPECT_TRUE(other.Held());
  }
  first.reset();
  TSingleInstance third("ORVNET - Editor");
  EXPECT_TRUE(third.Held());
}

// LockFilePath keeps every name inside the runtime folder. For each of these names the file's
// folder is the runtime folder, and the file name never starts with a dot. This covers "..", an
// empty name, and names with slashes.
TEST_F(SingleInstanceTest, NamesCannotLeaveTheRuntimeFolder) {
  const QString folder = QString::fromStdString(dir_.path().string());
  for (const char* name : {"../escape", "a/b", "..", ""}) {
    const QString path = TSingleInstance::LockFilePath(name);
    EXPECT_EQ(QFileInfo(path).absolutePath(), folder) << name;
    EXPECT_FALSE(QFileInfo(path).fileName().startsWith(QLatin1Char('.'))) << name;
  }
  // A lock with an escaping name is still taken, but no lock file shows up one folder up.
  TSingleInstance lock("../escape");
  EXPECT_TRUE(lock.Held());
  EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/../escape.lock")));
}

// The window tests' application is styled as every program is: Qt's own
// texts (standard buttons, a text field's context menu) are Russian.
TEST(SuiteTranslations, QtsOwnTextsAreRussian) {
  // These expectations depend on the application object that main() creates before the tests run.
  QMessageBox box(QMessageBox::Question, QStringLiteral("Вопрос"), QStringLiteral("Прервать?"),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Отмена"));
  // The Yes text can carry an '&' mnemonic marker, so it is removed before comparing. The Cancel
  // and Ok texts are compared as they are.
  EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Да"));
  QMessageBox ok(QMessageBox::Warning, QStringLiteral("Ошибка"), QStringLiteral("Не удалось"),
                 QMessageBox::Ok);
  EXPECT_EQ(ok.button(QMessageBox::Ok)->text(), QStringLiteral("ОК"));
  QLineEdit field;
  field.setText(QStringLiteral("текст"));
  // createStandardContextMenu hands ownership of the menu to the caller, and unique_ptr deletes it
  // at the end.
  std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
  QStringList items;
  for (QAction* a : menu->actions())
    if (!a->isSeparator())
      items << a->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
  // On failure, the items joined with '|' show what the menu actually held.
  EXPECT_TRUE(items.contains(QStringLiteral("Копировать")))
      << items.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(items.contains(QStringLiteral("Вставить")))
      << items.join(QLatin1Char('|')).toStdString();
}

// Icons come from the desktop's theme (Adwaita, installed by the setup,
// where the desktop has none); a name no theme has gives the fallback.
TEST(SuiteStyle, ThemeIconsWithAFallback) {
  // A solid red 16x16 picture as the fallback lets the test recognise it from a single sampled
  // pixel.
  QPixmap drawn(16, 16);
  drawn.fill(Qt::red);
  const QIcon fallback(drawn);
  // ThemeIcon tries the names in order. The unknown first name is skipped, and the icon named
  // "dialog-warning" is returned.
  const QIcon warning = ThemeIcon({"no-such-icon-anywhere", "dialog-warning"}, fallback);
  EXPECT_EQ(warning.name(), QStringLiteral("dialog-warning"));
  EXPECT_FALSE(warning.pixmap(32, 32).isNull());
  const QIcon missing = ThemeIcon({"no-such-icon-anywhere"}, fallback);
  // Pixel (8, 8) is the centre of the 16x16 fallback. It is red only when ThemeIcon returned the
  // fallback.
  EXPECT_EQ(missing.pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
  // Standard buttons and message boxes take the theme's icons too, not the
  // style's drawings.
  const QStyle* style = QApplication::style();
  EXPECT_EQ(style->standardIcon(QStyle::SP_DialogOkButton).name(),
            QStringLiteral("emblem-default"));
  EXPECT_EQ(style->standardIcon(QStyle::SP_MessageBoxQuestion).name(),
            QStringLiteral("dialog-question"));
}

// Given a child widget, SetWindowAlpha sets the opacity of its top-level window. Alpha is clamped
// to 0..255 and divided by 255: 128 gives about 0.502, 300 gives 1.0 and -5 gives 0.0.
TEST(WindowTools, AlphaIsClampedOpacityOfTheTopLevelWindow) {
  QWidget window;
  auto* child = new QWidget(&window);
  const struct {
    int alpha;
    double opacity;
  } cases[] = {{255, 1.0}, {0, 0.0}, {128, 128 / 255.0}, {300, 1.0}, {-5, 0.0}};
  for (const auto& c : cases) {
    SetWindowAlpha(child, c.alpha);
    EXPECT_NEAR(window.windowOpacity(), c.opacity, 0.01) << c.alpha;
  }
  SetWindowAlpha(&window, 100);
  // Turning layering off brings the opacity back to 1.0, even after alpha 100 was set.
  SetLayered(&window, false);
  EXPECT_DOUBLE_EQ(window.windowOpacity(), 1.0);
  SetWindowAlpha(nullptr, 10);  // harmless
}

TEST(WindowTools, StoredColoursAreBlueGreenRed) {
  // Stored colours keep red in the low byte, green in the middle byte and blue in the high byte.
  // So 0x0000FF is red, 0xFF0000 is blue, and QColor(1, 2, 3) packs to 0x030201.
  EXPECT_EQ(ColorFromStored(0x0000FF), QColor(255, 0, 0));
  EXPECT_EQ(ColorFromStored(0xFF0000), QColor(0, 0, 255));
  EXPECT_EQ(ColorFromStored(0), QColor(Qt::black));
  EXPECT_EQ(StoredFromColor(QColor(1, 2, 3)), 0x030201);
  EXPECT_EQ(ColorFromStored(StoredFromColor(QColor(12, 200, 99))), QColor(12, 200, 99));
  // The button face system colour follows the palette.
  EXPECT_EQ(ColorFromStored(static_cast<std::int32_t>(0x8000000F)),
            QApplication::palette().color(QPalette::Button));
}

// Every topic the programs open has a page, and the contents link to pages
// that exist.
TEST(Help, EveryTopicOfTheSuiteHasAPage) {
  // Each topic must resolve to a URL whose page opens and holds an <h1> heading.
  for (const char* topic :
       {"tpAuthor", "tpEditor", "tpEditorEditTest", "tpEditorNewTest", "tpEditorPasses",
        "tpEditorProperties", "tpEditorSinonims", "tpHalyard", "tpHalyardChooseTests",
        "tpHalyardPort", "tpHalyardStat", "tpStat", "tpStatExport", "tpStatPrint"}) {
    const QUrl url = HelpTopicUrl(topic);
    ASSERT_FALSE(url.isEmpty()) << topic;
    // QFile reads resources by ":/..." names, not by qrc URLs, so a qrc URL is turned into ':'
    // plus its path. Any other URL is opened as a local file.
    QFile page(url.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + url.path()
                                                    : url.toLocalFile());
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << topic;
    EXPECT_TRUE(page.readAll().contains("<h1>")) << topic;
  }
  QFile index(QStringLiteral(":/help/index.html"));
  ASSERT_TRUE(index.open(QIODevice::ReadOnly));
  const QString html = QString::fromUtf8(index.readAll());
  int links = 0;
  // The pattern takes each link to a bare word plus ".html" in the contents page. The captured
  // word is treated as a topic name, and it must resolve too.
  for (const auto& m :
       QRegularExpression(QStringLiteral("href=\"(\\w+)\\.html\"")).globalMatch(html)) {
    ++links;
    EXPECT_FALSE(HelpTopicUrl(m.captured(1).toStdString()).isEmpty())
        << m.captured(1).toStdString();
  }
  // The 14 topics above need at least 14 links, so a contents page that lost its links cannot pass
  // with no checks run.
  EXPECT_GE(links, 14);
}

// Only bare topic names resolve. Empty names, paths, names with a space, unknown names and file
// names with an extension all give an empty URL.
TEST(Help, NamesThatAreNotTopicsFindNoPage) {
  for (const char* name :
       {"", "../index", "tp Editor", "tpNoSuchTopic", "/etc/passwd", "index.html"})
    EXPECT_TRUE(HelpTopicUrl(name).isEmpty()) << name;
}

// A known topic opens its page and returns true. An unknown one returns false but still shows the
// contents, in the same window.
TEST(Help, ShowHelpOpensTheTopicOrTheContentsWithANote) {
  EXPECT_TRUE(ShowHelp("tpHalyardPort"));
  THelpWindow* window = THelpWindow::Existing();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->Browser()->source().path().endsWith(QLatin1String("tpHalyardPort.html")));
  EXPECT_TRUE(window->Browser()->toPlainText().contains(QStringLiteral("7212")));

  EXPECT_FALSE(ShowHelp("tpMissing"));
  EXPECT_EQ(THelpWindow::Existing(), window);  // one help window per program
  EXPECT_TRUE(window->Browser()->source().path().endsWith(QLatin1String("index.html")));
  window->close();
}

// The Editor's pages link the authors' guide, which the help window shows
// as a document of its own (Markdown), not as raw text.
TEST(Help, TheAuthorsGuideOpensFromTheEditorsPages) {
  // The guide's URL is resolved against the page being shown, just as a relative link in that page
  // would be.
  ASSERT_TRUE(ShowHelp("tpEditorEditTest"));
  THelpWindow* window = THelpWindow::Existing();
  ASSERT_NE(window, nullptr);
  const QUrl guide = window->Browser()->source().resolved(QUrl(QStringLiteral("authoring.md")));
  window->Browser()->setSource(guide);
  EXPECT_TRUE(window->Browser()->source().path().endsWith(QLatin1String("authoring.md")));
  const QString text = window->Browser()->toPlainText();
  EXPECT_TRUE(text.contains(QStringLiteral("Answer weights (Prior)")))
      << text.left(200).toStdString();
  // If the raw Markdown heading marker is missing from the plain text, the browser rendered the
  // file rather than showing it as text.
  EXPECT_FALSE(text.contains(QStringLiteral("## The four kinds")));  // headings rendered
  window->close();
}

// A stamp is the marker, a 0x1f separator, the maker's name, another 0x1f, a version and a NUL
// terminator. StampedVersion gives the version only when every part is present and the maker
// matches. Leading junk is skipped, and a broken stamp does not stop the search for a later good
// one.
TEST(ModuleInfo, StampsAreFoundOnlyWhenWellFormedAndOfTheMaker) {
  const QString maker = MakerName();
  // The literal is split after "\x1f" because a hex escape takes in every hex digit that follows.
  // "\x1f2" would be read as one escape, not as 0x1f followed by '2'.
  const QByteArray good = "ORVNET-MODULE\x1f" + maker.toUtf8() +
                          "\x1f"
                          "2.2.1";
  const struct {
    QByteArray bytes;
    QString version;
  } cases[] = {
      {QByteArray("junk") + good + QByteArray(1, '\0') + "tail", QStringLiteral("2.2.1")},
      {"ORVNET-MODULE\x1fSomeone Else\x1f"
       "1.0" +
           QByteArray(1, '\0'),
       QString()},
      {good, QString()},  // no terminator
      {"ORVNET-MODULE\x1f" + maker.toUtf8() + "\x1f" + QByteArray(1, '\0'), QString()},
      {"ORVNET-MODULE\x1f" + maker.toUtf8() +
           "\x1f"
           "bad version" +
           QByteArray(1, '\0'),
       QString()},
      // A broken stamp first does not hide a good one after it.
      {"ORVNET-MODULE\x1f" + QByteArray(1, '\0') + good + QByteArray(1, '\0'),
       QStringLiteral("2.2.1")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StampedVersion(c.bytes, maker), c.version) << c.bytes.toStdString();
}

// Only files carrying the maker's stamp are listed. The test expects the copied program first,
// with SuiteVersion(), and then the library with its own stamped "3.1". The text file, the empty
// file and the link are left out.
TEST(ModuleInfo, TheFolderListShowsStampedFilesWithTheirVersions) {
  test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path().string());
  // This test program links the stamp; a copy of it stands for a program.
  ASSERT_TRUE(
      QFile::copy(QCoreApplication::applicationFilePath(), folder + QStringLiteral("/Kestrel")));
  test::WriteFileBytes(dir / "libFacets.so",
                       "\x7f"
                       "ELF...ORVNET-MODULE\x1f" +
                           MakerName().toStdString() +
                           "\x1f"
                           "3.1" +
                           std::string(1, '\0'));
  test::WriteFileBytes(dir / "notes.txt", "nothing to see");
  test::WriteFileBytes(dir / "empty", "");
  // The link leads to a stamped program, yet the expected count of two leaves it out. So links are
  // not listed as further copies.
  QFile::link(folder + QStringLiteral("/Kestrel"), folder + QStringLiteral("/KestrelLink"));

  const std::vector<TModuleInfo> modules = FindSuiteModules(folder);
  ASSERT_EQ(modules.size(), 2u);
  EXPECT_EQ(modules[0].FileName, QStringLiteral("Kestrel"));
  EXPECT_EQ(modules[0].Version, SuiteVersion());
  EXPECT_FALSE(modules[0].IsLibrary);
  EXPECT_EQ(modules[1].FileName, QStringLiteral("libFacets.so"));
  EXPECT_EQ(modules[1].Version, QStringLiteral("3.1"));
  EXPECT_TRUE(modules[1].IsLibrary);
  // A folder that does not exist gives an empty list rather than an error.
  EXPECT_TRUE(FindSuiteModules(folder + QStringLiteral("/missing")).empty());
}

}  // namespace
}  // namespace orv
