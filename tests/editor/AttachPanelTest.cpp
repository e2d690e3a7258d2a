// The question editor's attachment panel, driven as an author would: kinds
// chosen and read back, the display settings' rules, the size window, saving
// a copy, and the files behind formula and OLE objects.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "editing/AttachFiles.h"
#include "editor/AttachPanel.h"
#include "editor/AttachViewUnit.h"
#include "editor/ResizeFormUnit.h"
#include "model/Cp1251.h"
#include "qtsupport/ModalScript.h"
#include "qtsupport/QtText.h"
#include "qtsupport/Screenshots.h"
#include "session/widgets/MediaPlayer.h"
#include "session/widgets/NeutralBox.h"
#include "support/TempDir.h"

#if defined(ORV_SANITIZE_BUILD)
// A real video leaks a backing store inside Qt Multimedia (see lsan.supp);
// the suppression finds it by its frames, which only full stacks hold: Qt's
// libraries keep no frame pointers for the fast unwinder.
extern "C" const char* __asan_default_options() {
  // The sanitizer runtime reads this string as its default options when it starts; options given
  // in ASAN_OPTIONS are applied over these defaults.
  return "fast_unwind_on_malloc=0";
}
#endif

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::TModalScript;
using test::WriteFileBytes;

// Folder the screenshots are compared against, fixed at build time by ORV_SCREENSHOTS_DIR; every
// Shoot call passes it to ExpectGoodShot.
const QString kFolder = QStringLiteral(ORV_SCREENSHOTS_DIR);

// Expected on-screen texts are written as UTF-8 literals and turned into QString here, so
// comparisons are made against the decoded characters rather than raw bytes.
QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// Height comes first here but SizeTrailer takes width first: Trailer(200, 300) builds the trailer
// of an object 300 wide and 200 high, which SizeFromTrailer reads back as Width 300, Height 200.
// Both values are cast to 16 bits.
std::string Trailer(int height, int width) {
  return SizeTrailer({static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)});
}

// Looks the object up by objectName among all descendants of window. A miss is recorded as a
// non-fatal failure naming the object, and null is returned.
template <typename W>
W* Child(QWidget* window, const char* name) {
  W* w = window->findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// `fileName`: a file name the window shows, whose extension is no English.
void Shoot(QWidget* w, const QString& name, const QString& fileName = {}) {
  // ExpectGoodShot hands the lambda a list of texts. The lambda strips "OLE" and the given file
  // name from each, and keeps only the entries in which a colon is followed, somewhere later, by
  // two Latin letters in a row. Without a file name it strips line breaks instead. Example: the
  // sound view passes "звонок.wav", so its Latin "wav" is removed before the filter runs.
  test::ExpectGoodShot(w, kFolder, name, [&](QStringList english) {
    // "OLE" is a name the suite's texts use, not an English word.
    return english.replaceInStrings(QStringLiteral("OLE"), QString())
        .replaceInStrings(fileName.isEmpty() ? QStringLiteral("\n") : fileName, QString())
        .filter(QRegularExpression(QStringLiteral(":.*[A-Za-z]{2}")));
  });
}

// A short uncompressed AVI (RGB frames of stripes) that Qt Multimedia plays:
// `frames` frames of `w` x `h` at 10 per second.
std::string StripesAvi(int w, int h, int frames) {
  // Writes v as four little-endian bytes, as RIFF needs: u32(40) gives 0x28 followed by three zero
  // bytes.
  const auto u32 = [](std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i) & 0xFF);
    return s;
  };
  // Two little-endian bytes, low byte first.
  const auto u16 = [](std::uint16_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  };
  // A RIFF chunk: four-character tag, the data length (not counting padding), the data, then one
  // zero byte when the length is odd so the next chunk starts on an even offset.
  const auto chunk = [&](const char* tag, const std::string& data) {
    return std::string(tag, 4) + u32(static_cast<std::uint32_t>(data.size())) + data +
           (data.size() % 2 ? std::string(1, '\0') : std::string());
  };
  // A RIFF list: "LIST", a length that counts the four-byte list type plus the data, then the type
  // and the data.
  const auto list = [&](const char* tag, const std::string& data) {
    return std::string("LIST") + u32(static_cast<std::uint32_t>(data.size() + 4)) +
           std::string(tag, 4) + data;
  };
  // Each row of 24-bit pixels is rounded up to a multiple of four bytes: w = 160 gives 480,
  // already aligned; w = 10 gives 30 + 3 = 33, masked down to 32. size is one frame's bytes, 480 *
  // 120 = 57600 for the 160 x 120 video used below.
  const std::uint32_t row = static_cast<std::uint32_t>((w * 3 + 3) & ~3), size = row * h, fps = 10;
  // Main AVI header: microseconds per frame (1000000 / 10 = 100000), bytes per second for ten
  // frames, the frame count, one stream, a buffer of one frame and the frame dimensions, then
  // sixteen reserved zero bytes.
  std::string avih = u32(1000000 / fps) + u32(size * fps) + u32(0) + u32(0x10) + u32(frames) +
                     u32(0) + u32(1) + u32(size) + u32(w) + u32(h) + std::string(16, '\0');
  // Stream header for the video stream: scale 1 and rate fps give 10 frames per second, the length
  // is the frame count, the suggested buffer is one frame, and the frame rectangle ends at w, h.
  std::string strh = std::string("vidsDIB ") + u32(0) + u16(0) + u16(0) + u32(0) + u32(1) +
                     u32(fps) + u32(0) + u32(frames) + u32(size) + u32(0xFFFFFFFF) + u32(0) +
                     std::string(4, '\0') + u16(static_cast<std::uint16_t>(w)) +
                     u16(static_cast<std::uint16_t>(h));
  // Bitmap header of exactly 40 bytes, as its first field says: 4 + 4 + 4 + 2 + 2 + 4 + 4 + 16.
  // The height is positive, so rows are stored bottom-up, one plane, 24 bits per pixel,
  // uncompressed.
  std::string strf =
      u32(40) + u32(w) + u32(h) + u16(1) + u16(24) + u32(0) + u32(size) + std::string(16, '\0');
  std::string movi, index;
  // Index offsets count from the "movi" list type, so the first frame chunk, right after those
  // four bytes, sits at 4.
  std::uint32_t offset = 4;
  for (int f = 0; f < frames; ++f) {
    std::string pixels;
    for (int y = 0; y < h; ++y) {
      // Vertical stripes 20 pixels wide alternate between two colours; adding f flips the phase
      // each frame. Example: x = 25 lies in stripe 1, odd in frame 0 and even in frame 1, so that
      // column changes colour from frame to frame.
      for (int x = 0; x < w; ++x)
        pixels +=
            (x / 20 + f) % 2 ? std::string("\xdc\xa0\x1e", 3) : std::string("\x1e\x50\xc8", 3);
      // Zero bytes pad the row out to its aligned length.
      pixels.append(row - static_cast<std::uint32_t>(w) * 3, '\0');
    }
    movi += chunk("00db", pixels);
    // One index entry per frame: tag, flags, offset and length of the chunk.
    index += std::string("00db") + u32(0x10) + u32(offset) + u32(size);
    // Advances past the chunk's 8-byte head and its data; size is a multiple of four, so chunk()
    // added no pad byte and the offset stays exact.
    offset += 8 + size;
  }
  // Form type "AVI ", then the header list (main header and one stream list), the frames, and the
  // index last.
  const std::string body =
      std::string("AVI ") +
      list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf))) +
      list("movi", movi) + chunk("idx1", index);
  // The RIFF length counts everything after itself, the "AVI " form type included.
  return std::string("RIFF") + u32(static_cast<std::uint32_t>(body.size())) + body;
}

// Each test gets a fresh TfrAttaches whose working folder is the "work" folder inside a temporary
// directory; files standing for the author's own lie directly in that directory, outside it.
// ChooseFile is replaced so that no file dialog opens: each request is recorded in asked_ and
// answered from answers_ in order.
class AttachPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is created before the panel is given it, since the panel writes object files into
    // it.
    fs::create_directories(work_);
    panel_.SetWorkFolder(work_.string() + "/");
    panel_.resize(560, 420);
    // Each call stands in for one file dialog, save or open, with its title, filter and default
    // suffix.
    panel_.ChooseFile = [this](bool save, std::string_view title, std::string_view filter,
                               const QString& suffix) {
      asked_.push_back({save, std::string(title), std::string(filter), suffix});
      // An empty name answers a request with nothing queued; the panel takes it as a cancelled
      // dialog and leaves the attachment as it was.
      if (answers_.empty()) return QString();
      const QString next = answers_.front();
      answers_.erase(answers_.begin());
      return next;
    };
  }

  // Files named as a Russian teacher names them: no English on screen.
  std::string Picture(const char* name, int w, int h, const char* format) {
    // The picture goes into dir_, outside the working folder. It is a filled field with a
    // rectangle over its middle half: for 120 x 80 that is x 30 to 89 and y 20 to 59.
    const std::string path = (dir_ / name).string();
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(0x3a, 0x7c, 0xc0));
    for (int y = h / 4; y < h * 3 / 4; ++y)
      for (int x = w / 4; x < w * 3 / 4; ++x) image.setPixelColor(x, y, QColor(0xf0, 0xc0, 0x30));
    EXPECT_TRUE(image.save(QString::fromStdString(path), format));
    return path;
  }
  // Writes the bytes as given under a name in dir_ and returns its path.
  std::string Bytes(const char* name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    WriteFileBytes(path, bytes);
    return path;
  }
  // Returns the first attachment view on the current page that is not explicitly hidden, or null
  // when there is none, as when answers' attachments are disallowed. isHidden is used rather than
  // isVisible so that this works while the panel itself is not shown.
  TfrShowAttachesPanel* View() {
    // The view of the page in front.
    QWidget* page = Child<QTabWidget>(&panel_, "pcAttaches")->currentWidget();
    for (auto* v : page->findChildren<TfrShowAttachesPanel*>())
      if (!v->isHidden()) return v;
    return nullptr;
  }
  QComboBox* Chooser() { return Child<QComboBox>(&panel_, "cbxAttachType"); }
  // Turns to the answers' page first, then to answer tab `tab`.
  void ShowAnswers(int tab) {
    Child<QTabWidget>(&panel_, "pcAttaches")->setCurrentIndex(1);
    Child<QTabBar>(&panel_, "tbAnswers")->setCurrentIndex(tab);
  }
  // Reads the question's attachment with save passed through: saving may write files, such as a
  // formula's trailer. A refusal is recorded with the panel's error text and the value is returned
  // as filled.
  TAttachValue Question(bool save = false) {
    TAttachValue v;
    std::string error;
    EXPECT_TRUE(panel_.QuestionAttachment(save, v, error)) << error;
    return v;
  }
  // The same for answer i; an index past the answer count still succeeds and gives the name for
  // none.
  TAttachValue Answer(int i, bool save = false) {
    TAttachValue v;
    std::string error;
    EXPECT_TRUE(panel_.AnswerAttachment(i, save, v, error)) << error;
    return v;
  }

  // One file request as the panel made it.
  struct Asked {
    bool save;
    std::string title, filter;
    QString suffix;
  };
  // Declared before work_, whose initializer reads it; members are built in declaration order, so
  // this order must stay.
  TempDir dir_;
  fs::path work_ = dir_ / "work";
  TfrAttaches panel_;
  // Queue of file names ChooseFile returns, front first.
  std::vector<QString> answers_;
  // Every request ChooseFile received, in order.
  std::vector<Asked> asked_;
};

// The chooser's row index equals the TAttachType value of its kind, which other tests rely on when
// comparing currentIndex with atSound or atPicture. With no attachment the save button is hidden.
TEST_F(AttachPanelTest, TheKindChooserListsSixKindsInRowsOf32Pixels) {
  QComboBox* kinds = Chooser();
  ASSERT_EQ(kinds->count(), 6);
  const char* names[] = {"- нет вложения -", "Рисунок",          "Звуковые данные",
                         "Видео данные",     "Формула Equation", "Произвольная OLE графика"};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kinds->itemText(i), U(names[i]));
    EXPECT_FALSE(kinds->itemIcon(i).isNull());
    EXPECT_EQ(kinds->itemData(i, Qt::SizeHintRole).toSize().height(), 32);
  }
  EXPECT_EQ(kinds->iconSize(), QSize(32, 32));
  EXPECT_EQ(kinds->currentIndex(), 0);
  EXPECT_TRUE(kinds->isEnabled());
  EXPECT_TRUE(Child<QToolButton>(&panel_, "btnSaveAttach")->isHidden());
  EXPECT_EQ(Child<QToolButton>(&panel_, "btnSaveAttach")->toolTip(),
            U("Сохранение вложения на диске"));
  QTabWidget* pages = Child<QTabWidget>(&panel_, "pcAttaches");
  EXPECT_EQ(pages->tabText(0), U("Вложение вопроса"));
  EXPECT_EQ(pages->tabText(1), U("Вложения ответов"));
}

// Each kind set on the question and on an answer, read back: the settings the
// editor edits for that kind and owner come from its controls, the others as
// they came.
TEST_F(AttachPanelTest, EachKindIsSetAndReadBackForQuestionAndAnswer) {
  // Sound and video files hold only a few header bytes; the formula's trailer gives 300 x 200 and
  // the OLE object's 60 x 50, both unlike the 11 x 12 stored in the settings.
  const std::string picture = Picture("рисунок.jpg", 120, 80, "JPEG");
  const std::string sound = Bytes("звонок.wav", "RIFF....WAVE");
  const std::string video = Bytes("опыт.avi", "RIFF....AVI ");
  const std::string formula = Bytes("формула.fme", "EQ" + Trailer(200, 300));
  const std::string ole = Bytes("объект.ole", "OLEOLE" + Trailer(50, 60));
  // Four flags are switched on, ShownType is 2 and the size 11 x 12, so a setting dropped or reset
  // on the way through shows up in the comparisons below.
  TAttachParams all;
  all.Reserved1 = true;
  all.AutoStart = true;
  all.LoopSound = true;
  all.ReplaceText = true;
  all.ShowInPopup = false;
  all.ShownType = 2;
  all.Width = 11;
  all.Height = 12;

  struct Case {
    const char* name;
    std::string file;
    TAttachType kind;
    std::vector<const char*> controls;  // what the view lets the author edit
  };
  const Case cases[] = {
      {"picture", picture, atPicture, {}},
      {"sound", sound, atSound, {"cbxAutoStart"}},
      {"video", video, atVideo, {}},
      {"formula", formula, atFormula, {}},
      {"ole", ole, atOle, {}},
  };
  // Only answer 1 gets an attachment; answer 0 stays empty each round.
  panel_.SetAnswerCount(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panel_.SetQuestionAttachment(c.file, all);
    panel_.SetAnswerAttachment(1, c.file, all);
    const TAttachValue q = Question(), a = Answer(1);
    EXPECT_EQ(q.File, c.file);
    EXPECT_EQ(a.File, c.file);
    EXPECT_EQ(Chooser()->currentIndex(), static_cast<int>(c.kind));
    // Other kinds keep the stored 11 x 12; for the formula the expectation becomes Width 300,
    // Height 200, for the OLE object 60 and 50.
    TAttachParams qWant = all, aWant = all;
    if (c.kind == atFormula || c.kind == atOle) {
      // The size is the file's trailer's.
      const TObjectSize size = SizeFromTrailer(ReadFileBytes(c.file));
      qWant.Width = aWant.Width = size.Width;
      qWant.Height = aWant.Height = size.Height;
    }
    // An answer's "no answer text" holds when checked and no popup.
    EXPECT_EQ(q.Params, qWant);
    EXPECT_EQ(a.Params, aWant);
    // Answer 0 was never given an attachment.
    EXPECT_EQ(Answer(0).File, std::string(kNoAttachFile));
  }

  // What each view offers, by kind and owner.
  panel_.SetQuestionAttachment(picture, all);
  // The question's picture offers a shown-type chooser preset from the settings, and a change
  // there is read back at once.
  EXPECT_NE(panel_.findChild<QComboBox*>("cbxShownType"), nullptr);
  EXPECT_EQ(Child<QComboBox>(&panel_, "cbxShownType")->currentIndex(), 2);
  Child<QComboBox>(&panel_, "cbxShownType")->setCurrentIndex(1);
  EXPECT_EQ(Question().Params.ShownType, 1);

  panel_.SetQuestionAttachment(sound, all);
  // Unchecking this box changes AutoStart alone in what is read back.
  auto* autoStart = Child<QCheckBox>(View(), "cbxAutoStart");
  EXPECT_EQ(autoStart->text(), U("Проигрывать автоматически"));
  autoStart->setChecked(false);
  TAttachParams soundWant = all;
  soundWant.AutoStart = false;
  EXPECT_EQ(Question().Params, soundWant);  // LoopSound carried through
  // An answer's sound has a differently worded auto-start box and neither a shown-type chooser nor
  // a popup box.
  panel_.SetAnswerAttachment(1, sound, all);
  ShowAnswers(1);
  EXPECT_EQ(Child<QCheckBox>(View(), "cbxAutoStart")->text(),
            U("Проигрывать при наведении курсора"));
  EXPECT_EQ(View()->findChild<QComboBox*>("cbxShownType"), nullptr);
  EXPECT_EQ(View()->findChild<QCheckBox*>("cbxPopup"), nullptr);

  // Answer 1 stays in front while its kind is replaced, first by video, then by OLE.
  panel_.SetAnswerAttachment(1, video, all);
  EXPECT_EQ(View()->findChild<QComboBox*>("cbxShownType"), nullptr);  // an answer's video
  panel_.SetAnswerAttachment(1, ole, all);
  EXPECT_EQ(Child<QCheckBox>(View(), "cbxPopup")->text(), U("Показывать во всплывающем окне"));
  EXPECT_EQ(Child<QCheckBox>(View(), "cbxReplace")->text(), U("Не показывать текст ответа"));

  // Back to the question's page, so View() finds the question's view.
  Child<QTabWidget>(&panel_, "pcAttaches")->setCurrentIndex(0);
  panel_.SetQuestionAttachment(ole, all);
  // For the question's OLE object the popup box is present but disabled, and the replace box is
  // worded for the question.
  EXPECT_FALSE(Child<QCheckBox>(View(), "cbxPopup")->isEnabled());
  EXPECT_EQ(Child<QCheckBox>(View(), "cbxReplace")->text(), U("Показывать вместо текста вопроса"));
  Child<QCheckBox>(View(), "cbxReplace")->setChecked(false);
  EXPECT_FALSE(Question().Params.ReplaceText);
  // A formula's view offers no replace box.
  panel_.SetQuestionAttachment(formula, all);
  EXPECT_EQ(View()->findChild<QCheckBox*>("cbxReplace"), nullptr);
  EXPECT_FALSE(Child<QCheckBox>(View(), "cbxPopup")->isEnabled());

  // A formula file too short for a trailer keeps the size the question
  // stored, and saving gives it its first trailer.
  const std::string shortFormula = (work_ / "short123.FME").string();
  WriteFileBytes(shortFormula, "ab");
  panel_.SetQuestionAttachment(shortFormula, all);
  EXPECT_EQ(Question(true).Params.Width, 11);
  EXPECT_EQ(Question().Params.Height, 12);
  EXPECT_EQ(ReadFileBytes(shortFormula), "ab" + Trailer(12, 11));

  // None: the settings as they came, the name that stands for none.
  panel_.SetQuestionAttachment(std::string(kNoAttachFile), all);
  EXPECT_EQ(Question().File, std::string(kNoAttachFile));
  EXPECT_EQ(Question().Params, all);
  EXPECT_EQ(Chooser()->currentIndex(), 0);
}

// An answer whose settings arrive with both ShowInPopup and ReplaceText set is shown with popup
// checked and replace unchecked and disabled, and is read back the same way.
TEST_F(AttachPanelTest, AnAnswersPopupAndReplaceNeverHoldTogether) {
  const std::string picture = Picture("рисунок.bmp", 40, 30, "BMP");
  panel_.SetAnswerCount(1);
  TAttachParams both;
  both.ShowInPopup = true;
  both.ReplaceText = true;
  panel_.SetAnswerAttachment(0, picture, both);
  ShowAnswers(0);
  auto* popup = Child<QCheckBox>(View(), "cbxPopup");
  auto* replace = Child<QCheckBox>(View(), "cbxReplace");
  EXPECT_EQ(popup->text(), U("Отображать во сплывающем окне"));
  EXPECT_TRUE(popup->isChecked());
  EXPECT_FALSE(replace->isChecked());
  EXPECT_FALSE(replace->isEnabled());
  EXPECT_TRUE(Answer(0).Params.ShowInPopup);
  EXPECT_FALSE(Answer(0).Params.ReplaceText);

  // Each step checks popup, then replace only while its box is enabled, then compares the box
  // state and the stored values.
  struct Step {
    bool popup, replace;
    bool storedPopup, storedReplace, replaceEnabled;
  };
  const Step steps[] = {
      {false, false, false, false, true},
      {false, true, false, true, true},
      {true, true, true, false, false},  // checked, but the popup wins
      {false, true, false, true, true},
  };
  // Trace: step three checks popup, which disables replace before it can be set, so ReplaceText
  // reads false although step two stored true; step four unchecks popup, re-enabling the box, and
  // replace is checked again.
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message() << s.popup << s.replace);
    popup->setChecked(s.popup);
    if (replace->isEnabled()) replace->setChecked(s.replace);
    EXPECT_EQ(replace->isEnabled(), s.replaceEnabled);
    EXPECT_EQ(Answer(0).Params.ShowInPopup, s.storedPopup);
    EXPECT_EQ(Answer(0).Params.ReplaceText, s.storedReplace);
  }
}

// Choosing none over an attachment asks first; picking another kind opens a file request instead.
TEST_F(AttachPanelTest, NoneAsksBeforeItDropsAnAttachmentAndOtherKindsReplace) {
  const std::string sound = Bytes("звонок.wav", "RIFF....WAVE");
  const std::string picture = Picture("рисунок.jpg", 60, 40, "JPEG");
  panel_.SetQuestionAttachment(sound, {});
  // The spy starts after loading, so only the author's actions are counted.
  QSignalSpy changed(&panel_, &TfrAttaches::Changed);

  // Cancel keeps the sound and puts the chooser back.
  TModalScript script;
  QString asked;
  // The handler records the message box text and presses Cancel.
  script.On("QMessageBox", [&](QWidget* box) {
    asked = test::MessageText(box);
    qobject_cast<QMessageBox*>(box)->button(QMessageBox::Cancel)->click();
  });
  // The handler is called with the new index after the chooser already shows it; on Cancel it
  // moves the chooser back to the sound.
  Chooser()->setCurrentIndex(0);
  panel_.cbxAttachTypeChange(0);
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(
      asked.contains(U("Предыдущее вложение (Звуковые данные) будет потеряно. Продолжить?")))
      << asked.toStdString();
  EXPECT_TRUE(asked.contains(U("Внимание!")));
  EXPECT_EQ(Question().File, sound);
  EXPECT_EQ(Chooser()->currentIndex(), static_cast<int>(atSound));
  EXPECT_EQ(changed.count(), 0);

  // A picture replaces the sound without asking; a cancelled dialog changes
  // nothing.
  Chooser()->setCurrentIndex(atPicture);
  panel_.cbxAttachTypeChange(atPicture);
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0].title, Utf8ToCp1251("Укажите интересующий рисунок"));
  EXPECT_EQ(asked_[0].filter,
            Utf8ToCp1251("Все (*.jpg;*.jpeg;*.bmp;*.emf;*.wmf)|*.jpg;*.jpeg;*.bmp;*.emf;*.wmf"));
  EXPECT_EQ(Question().File, sound);
  EXPECT_EQ(Chooser()->currentIndex(), static_cast<int>(atSound));
  // With a name queued, the same call replaces the sound, emits Changed once and shows the save
  // button.
  answers_ = {QString::fromStdString(picture)};
  panel_.cbxAttachTypeChange(atPicture);
  EXPECT_EQ(Question().File, picture);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_FALSE(Child<QToolButton>(&panel_, "btnSaveAttach")->isHidden());

  // OK drops it.
  TModalScript ok;
  // OK this time: the message names the picture's kind, and the drop emits Changed a second time.
  ok.On("QMessageBox", [&](QWidget* box) {
    asked = test::MessageText(box);
    qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
  });
  panel_.cbxAttachTypeChange(0);
  EXPECT_TRUE(ok.Finished());
  EXPECT_TRUE(asked.contains(U("(Изображение)")));
  EXPECT_EQ(Question().File, std::string(kNoAttachFile));
  EXPECT_EQ(Chooser()->currentIndex(), 0);
  EXPECT_TRUE(Child<QToolButton>(&panel_, "btnSaveAttach")->isHidden());
  EXPECT_EQ(changed.count(), 2);

  // Nothing to drop: no question.
  TModalScript none;
  panel_.cbxAttachTypeChange(0);
  EXPECT_TRUE(none.Unexpected().isEmpty()) << none.Unexpected().join('\n').toStdString();
  EXPECT_EQ(changed.count(), 2);
}

// Choosing the formula kind copies the picked file into the working folder; a file that cannot be
// loaded is refused with a message.
TEST_F(AttachPanelTest, ANewFormulaIsLoadedFromItsFileIntoTheWorkingFolder) {
  const std::string own = Bytes("формула.fme", "EQUATION" + Trailer(20, 40));
  const std::string empty = Bytes("пусто.fme", "");
  // A damaged (empty) file is refused with the format's message.
  answers_ = {QString::fromStdString(empty)};
  TModalScript script;
  QString told;
  script.On("QMessageBox", [&](QWidget* box) {
    told = test::MessageText(box);
    test::AnswerMessage(box);
  });
  panel_.cbxAttachTypeChange(atFormula);
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(told.contains(U("Неверный формат файла формулы. Не удалось загрузить объект.")));
  EXPECT_TRUE(told.contains(U("Произошла ошибка!")));
  EXPECT_EQ(Question().File, std::string(kNoAttachFile));
  EXPECT_EQ(Chooser()->currentIndex(), 0);

  // The copy gets an upper-case .FME extension inside the working folder; Trailer(20, 40) gives
  // Width 40, Height 20, and the view shows "40 x 20".
  answers_ = {QString::fromStdString(own)};
  panel_.cbxAttachTypeChange(atFormula);
  EXPECT_EQ(asked_.back().title, Utf8ToCp1251("Укажите файл с формулой"));
  EXPECT_EQ(asked_.back().filter, Utf8ToCp1251("Формула Microsoft Equation (*.fme)|*.fme"));
  const TAttachValue v = Question(true);
  EXPECT_EQ(fs::path(v.File).parent_path(), work_);
  EXPECT_EQ(fs::path(v.File).extension(), ".FME");
  EXPECT_EQ(v.Params.Width, 40);
  EXPECT_EQ(v.Params.Height, 20);
  EXPECT_EQ(ReadFileBytes(v.File), "EQUATION" + Trailer(20, 40));
  EXPECT_EQ(ReadFileBytes(own), "EQUATION" + Trailer(20, 40));  // the author's file untouched
  EXPECT_EQ(Child<TNeutralBox>(View(), "boxObject")->Text(),
            U("формула Microsoft Equation\n40 x 20"));

  // The view's own load replaces the object in the same file; a bad file
  // leaves it as it was.
  QSignalSpy changed(&panel_, &TfrAttaches::Changed);
  // Trailer(30, 90) makes the new size 90 wide and 30 high; its bytes replace the old ones in the
  // same working file.
  answers_ = {QString::fromStdString(Bytes("другая.fme", "OTHER" + Trailer(30, 90)))};
  Child<QPushButton>(View(), "btnLoad")->click();
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(Question(true).File, v.File);
  EXPECT_EQ(ReadFileBytes(v.File), "OTHER" + Trailer(30, 90));
  // The refused file changes nothing: the width stays 90 and the working file keeps the bytes of
  // the last good load.
  answers_ = {QString::fromStdString(empty)};
  TModalScript bad;
  bad.On("QMessageBox", [&](QWidget* box) {
    told = test::MessageText(box);
    test::AnswerMessage(box);
  });
  Child<QPushButton>(View(), "btnLoad")->click();
  EXPECT_TRUE(bad.Finished());
  EXPECT_TRUE(told.contains(U("Неверный формат файла формулы. Не удалось загрузить объект.")));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(Question().Params.Width, 90);
  EXPECT_EQ(ReadFileBytes(v.File), "OTHER" + Trailer(30, 90));
}

// Disallowing answers' attachments hides the tabs, disables and clears the chooser and hides the
// view and the save button; each answer then reads as none, even when saving.
TEST_F(AttachPanelTest, TheTypedAnswerKindHidesTheTabsAndGivesNoneForEveryAnswer) {
  const std::string picture = Picture("рисунок.jpg", 60, 40, "JPEG");
  panel_.SetAnswerCount(3);
  for (int i = 0; i < 3; ++i) panel_.SetAnswerAttachment(i, picture, {});
  auto* tabs = Child<QTabBar>(&panel_, "tbAnswers");
  ASSERT_EQ(tabs->count(), 3);
  EXPECT_EQ(tabs->tabText(2), U("Ответ №3"));
  ShowAnswers(1);
  // The panel is not shown in this test, so visibility is checked only when it is; isHidden is
  // checked either way.
  EXPECT_TRUE(tabs->isVisible() || !panel_.isVisible());
  EXPECT_FALSE(tabs->isHidden());
  EXPECT_TRUE(Chooser()->isEnabled());
  EXPECT_EQ(Chooser()->currentIndex(), static_cast<int>(atPicture));

  panel_.AllowAnswerAttachments(false);
  EXPECT_TRUE(tabs->isHidden());
  EXPECT_FALSE(Chooser()->isEnabled());
  EXPECT_EQ(Chooser()->currentIndex(), -1);
  EXPECT_TRUE(Child<QToolButton>(&panel_, "btnSaveAttach")->isHidden());
  EXPECT_EQ(View(), nullptr);
  for (int i = 0; i < 3; ++i) {
    std::string error;
    TAttachValue v;
    EXPECT_TRUE(panel_.AnswerAttachment(i, true, v, error));
    EXPECT_EQ(v.File, std::string(kNoAttachFile));
  }
  // Allowed again, the answers' attachments are still there.
  panel_.AllowAnswerAttachments(true);
  EXPECT_EQ(Answer(1).File, picture);

  // Fewer answers drop the tabs at the end; none leaves nothing to choose.
  panel_.SetAnswerCount(1);
  EXPECT_EQ(tabs->count(), 1);
  EXPECT_EQ(Answer(0).File, picture);
  // Answer 2 is past the count now and reads as none.
  EXPECT_EQ(Answer(2).File, std::string(kNoAttachFile));
  panel_.SetAnswerCount(0);
  EXPECT_TRUE(tabs->isHidden());
  EXPECT_FALSE(Chooser()->isEnabled());

  // Clear resets everything: no tabs, the question's page in front and the question without
  // attachment.
  panel_.SetQuestionAttachment(picture, {});
  panel_.SetAnswerCount(2);
  panel_.Clear();
  EXPECT_EQ(tabs->count(), 0);
  EXPECT_EQ(Child<QTabWidget>(&panel_, "pcAttaches")->currentIndex(), 0);
  EXPECT_EQ(Question().File, std::string(kNoAttachFile));
}

// Loading, disallowing and allowing again, and turning pages emit nothing; each control the author
// changes emits Changed once, and Clear emits nothing.
TEST_F(AttachPanelTest, ChangedComesFromTheAuthorNeverFromLoading) {
  const std::string picture = Picture("рисунок.jpg", 60, 40, "JPEG");
  const std::string sound = Bytes("звонок.wav", "RIFF....WAVE");
  QSignalSpy changed(&panel_, &TfrAttaches::Changed);
  panel_.SetAnswerCount(2);
  panel_.SetQuestionAttachment(picture, {});
  panel_.SetAnswerAttachment(0, picture, {});
  panel_.SetAnswerAttachment(1, sound, {});
  panel_.AllowAnswerAttachments(false);
  panel_.AllowAnswerAttachments(true);
  ShowAnswers(1);
  EXPECT_EQ(changed.count(), 0);

  int expected = 0;
  // Answer 1 holds the sound, so its view has the auto-start box; answer 0's picture has the popup
  // box, the question's picture the shown-type chooser.
  Child<QCheckBox>(View(), "cbxAutoStart")->setChecked(true);
  EXPECT_EQ(changed.count(), ++expected);
  ShowAnswers(0);
  Child<QCheckBox>(View(), "cbxPopup")->setChecked(true);
  EXPECT_EQ(changed.count(), ++expected);
  Child<QTabWidget>(&panel_, "pcAttaches")->setCurrentIndex(0);
  Child<QComboBox>(View(), "cbxShownType")->setCurrentIndex(2);
  EXPECT_EQ(changed.count(), ++expected);
  panel_.Clear();
  EXPECT_EQ(changed.count(), expected);
}

// The size window opens at the object's size plus its button strip, and once closed the panel
// stores the window's size less the strip.
TEST_F(AttachPanelTest, TheSizeWindowSetsWidthAndHeight) {
  const std::string file = (work_ / "AbCd1234.FME").string();
  WriteFileBytes(file, "EQUATION" + Trailer(60, 120));
  panel_.SetQuestionAttachment(file, {});
  panel_.show();
  QSignalSpy changed(&panel_, &TfrAttaches::Changed);
  TModalScript script;
  QSize opened;
  int strip = 0;
  // The handler reads the opening size and the strip height, resizes the window to 300 x 200 plus
  // the strip, takes a screenshot and closes it with btnClose.
  script.On("fResize", [&](QWidget* w) {
    auto* window = qobject_cast<TfResize*>(w);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), U("Настройка вида OLE-объекта"));
    EXPECT_EQ(window->toolTip(), U("Установите наилучшие пропорции длины и высоты формулы путем "
                                   "изменения размера окна мышью"));
    opened = window->size();
    strip = window->ButtonStripHeight();
    window->resize(300, 200 + strip);
    Shoot(window, QStringLiteral("attach-size-window"));
    test::Press(window, "btnClose");
  });
  Child<QToolButton>(View(), "btnSize")->click();
  EXPECT_TRUE(script.Finished());
  // The opening height is the object's 60 plus the strip; for the width only a lower bound, the
  // object's 120, is checked.
  EXPECT_EQ(opened.height(), 60 + strip);
  EXPECT_GE(opened.width(), 120);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(Question().Params.Width, 300);
  EXPECT_EQ(Question().Params.Height, 200);
  EXPECT_EQ(Child<TNeutralBox>(View(), "boxObject")->Text(),
            U("формула Microsoft Equation\n300 x 200"));

  // Saved twice: the object's bytes and exactly one trailer.
  EXPECT_EQ(Question(true).File, file);
  EXPECT_EQ(Question(true).File, file);
  // Saving again replaces the trailer rather than adding a second one, and the file keeps its path
  // in the working folder.
  EXPECT_EQ(ReadFileBytes(file), "EQUATION" + Trailer(200, 300));
}

// An object outside the working folder is stored from its own path until its size changes; then
// saving writes a file in the working folder and leaves the author's file as it was.
TEST_F(AttachPanelTest, AnObjectOutsideTheWorkingFolderIsWrittenToAFileOfItsOwn) {
  const std::string own = Bytes("объект.ole", "OLEDATA" + Trailer(10, 20));
  panel_.SetQuestionAttachment(own, {});
  // Unchanged, it is stored from where it is.
  EXPECT_EQ(Question(true).File, own);
  TModalScript script;
  script.On("fResize", [&](QWidget* w) {
    EXPECT_EQ(w->toolTip(), U("Установите размеры OLE объекта, растягивая/сжимая окно мышкой, "
                              "до достижения наилучшего вида."));
    // 160 x 40 plus the strip, so the new trailer is Trailer(40, 160): width 160, height 40.
    w->resize(160, 40 + qobject_cast<TfResize*>(w)->ButtonStripHeight());
    test::Press(w, "btnClose");
  });
  Child<QToolButton>(View(), "btnSize")->click();
  const TAttachValue v = Question(true);
  EXPECT_EQ(fs::path(v.File).parent_path(), work_);
  EXPECT_EQ(ReadFileBytes(v.File), "OLEDATA" + Trailer(40, 160));
  EXPECT_EQ(ReadFileBytes(own), "OLEDATA" + Trailer(10, 20));
}

// When saving cannot read an attachment or write its file, the read fails with a message naming
// the kind and path, and the value reads as none.
TEST_F(AttachPanelTest, AnAttachmentThatCannotBeReadOrWrittenFailsTheSave) {
  const std::string picture = Picture("рисунок.jpg", 60, 40, "JPEG");
  const std::string formula = (work_ / "AbCd1234.FME").string();
  WriteFileBytes(formula, "EQUATION" + Trailer(60, 120));
  panel_.SetAnswerCount(1);
  panel_.SetQuestionAttachment(picture, {});
  panel_.SetAnswerAttachment(0, formula, {});
  TModalScript script;
  // Resizing the answer's formula gives it a new size, so saving the answer has something to
  // write.
  script.On("fResize", [&](QWidget* w) {
    w->resize(100, 50 + qobject_cast<TfResize*>(w)->ButtonStripHeight());
    test::Press(w, "btnClose");
  });
  ShowAnswers(0);
  Child<QToolButton>(View(), "btnSize")->click();

  // The picture is gone, and a folder stands where the formula is written.
  fs::remove(picture);
  fs::remove(formula);
  fs::create_directories(formula);
  TAttachValue v;
  std::string error;
  EXPECT_FALSE(panel_.QuestionAttachment(true, v, error));
  // Error texts come back in Cp1251 and are converted before comparing.
  EXPECT_EQ(Cp1251ToUtf8(error), "Не удается прочитать файл вложения (Изображение) \"" + picture +
                                     "\". Вопрос не сохранен.");
  EXPECT_EQ(v.File, std::string(kNoAttachFile));
  error.clear();
  EXPECT_FALSE(panel_.AnswerAttachment(0, true, v, error));
  EXPECT_EQ(Cp1251ToUtf8(error),
            "Не удалось записать вложение (формула Microsoft Equation) в файл \"" + formula +
                "\". Возможно, нет места на диске. Вопрос не сохранен.");
  // Without saving, the panel still tells what it holds.
  EXPECT_TRUE(panel_.QuestionAttachment(false, v, error));
  EXPECT_EQ(v.File, picture);
}

// The save button asks for a target and copies the attachment there; a copy that cannot be written
// is reported in a message box.
TEST_F(AttachPanelTest, ACopyIsSavedWhereTheAuthorSaysOrTheFailureIsTold) {
  const std::string picture = Picture("рисунок.jpg", 60, 40, "JPEG");
  panel_.SetQuestionAttachment(picture, {});
  const std::string target = (dir_ / "копия.jpg").string();
  // The author's chosen target; the request is a save request with the jpg suffix, and the copy
  // matches the picture byte for byte.
  answers_ = {QString::fromStdString(target)};
  panel_.btnSaveAttachClick();
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_TRUE(asked_[0].save);
  EXPECT_EQ(asked_[0].title, Utf8ToCp1251("Сохранение рисунка"));
  EXPECT_EQ(asked_[0].filter, Utf8ToCp1251("Файл рисунка (*.jpg)|*.jpg"));
  EXPECT_EQ(asked_[0].suffix, QStringLiteral("jpg"));
  EXPECT_EQ(ReadFileBytes(target), ReadFileBytes(picture));

  const std::string sound = Bytes("звонок.wav", "RIFF....WAVE");
  panel_.SetQuestionAttachment(sound, {});
  // A directory named like a sound file stands at the target, so writing the copy there fails.
  fs::create_directories(dir_ / "папка.wav");
  answers_ = {QString::fromStdString((dir_ / "папка.wav").string())};
  TModalScript script;
  QString told;
  script.On("QMessageBox", [&](QWidget* box) {
    told = test::MessageText(box);
    test::AnswerMessage(box);
  });
  panel_.btnSaveAttachClick();
  EXPECT_TRUE(script.Finished());
  // The second request's title and filter are the sound's, not the picture's.
  EXPECT_EQ(asked_[1].title, Utf8ToCp1251("Сохранение вложения"));
  EXPECT_EQ(asked_[1].filter, Utf8ToCp1251("Звуковой файл (*.wav)|*.wav"));
  EXPECT_TRUE(told.contains(U("Не удалось сохранить файл \"") +
                            QString::fromStdString((dir_ / "папка.wav").string()) +
                            U("\". Возможно, нет места на диске")))
      << told.toStdString();
  EXPECT_TRUE(told.contains(U("Произошла ошибка")));
}

// The panel holds a single TMediaPlayer, which plays both the question's video and an answer's
// sound.
TEST_F(AttachPanelTest, SoundAndVideoPlayThroughOnePlayerAndAClickStopsThem) {
  const std::string sound = Bytes("звонок.wav", "RIFF....WAVE");
  const std::string video = Bytes("опыт.avi", "RIFF....AVI ");
  panel_.SetAnswerCount(1);
  panel_.SetQuestionAttachment(video, {});
  panel_.SetAnswerAttachment(0, sound, {});
  panel_.show();
  auto* player = panel_.findChild<TMediaPlayer*>();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(panel_.findChildren<TMediaPlayer*>().size(), 1);
  Child<QPushButton>(View(), "btnPlay")->click();
  EXPECT_EQ(player->Source(), QString::fromStdString(video));
  // The click lands on the video inside the screen.
  QWidget* shown = Child<QWidget>(Child<QWidget>(View(), "pnlScreen"), "VIDEO");
  ASSERT_NE(shown, nullptr);
  // The press goes straight to the video widget at its local point (5, 5), so no window position
  // is involved; it clears the player's source and re-enables the play button.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(shown, &press);
  EXPECT_TRUE(player->Source().isEmpty());
  EXPECT_TRUE(Child<QPushButton>(View(), "btnPlay")->isEnabled());

  // Another page stops what plays.
  Child<QPushButton>(View(), "btnPlay")->click();
  ShowAnswers(0);
  EXPECT_TRUE(player->Source().isEmpty());
  EXPECT_EQ(Child<QPushButton>(View(), "btnPlay")->text(), U("Проиграть звуковой файл"));
}

// A video that really plays tells its size to the view, and the editor goes
// on handling events while it plays.
TEST_F(AttachPanelTest, AVideoPlaysInItsViewAndTellsItsSize) {
  // A real AVI of 160 x 120, ten frames at ten per second, one second long.
  const std::string video = Bytes("полосы.avi", StripesAvi(160, 120, 10));
  TAttachParams p;
  p.ShownType = 2;
  panel_.SetQuestionAttachment(video, p);
  panel_.show();
  auto* player = panel_.findChild<TMediaPlayer*>();
  // The spy is attached before playing so the size report cannot be missed.
  QSignalSpy told(player, &TMediaPlayer::VideoSizeKnown);
  Child<QPushButton>(View(), "btnPlay")->click();
  // A player that hangs the event loop never comes back from here.
  for (int i = 0; i < 40 && told.isEmpty(); ++i) QTest::qWait(50);
  ASSERT_FALSE(told.isEmpty()) << "the video never told its size";
  // The size is the signal's second argument.
  EXPECT_EQ(told.first().at(1).toSize(), QSize(160, 120));
  // Fitted with its proportions inside the screen less 2 each side.
  QWidget* screen = Child<QWidget>(View(), "pnlScreen");
  const QRect at = Child<QWidget>(screen, "VIDEO")->geometry();
  // FitVideo gives the expected rectangle for the screen's size, the video's 160 x 120 and a
  // 2-pixel margin.
  EXPECT_EQ(at, FitVideo(screen->size(), QSize(160, 120), 2));
  // The player is stopped before the fixture is destroyed.
  player->StopMedia();
}

// Screenshots of each question view and of the answers' tabs, with the picture's fit checked.
TEST_F(AttachPanelTest, ShotsOfEachView) {
  panel_.show();
  const std::string picture = Picture("рисунок.jpg", 400, 200, "JPEG");
  TAttachParams p;
  p.ShownType = 2;
  panel_.SetQuestionAttachment(picture, p);
  Shoot(&panel_, QStringLiteral("attach-picture"));
  // The picture is fitted: the full width, centred vertically.
  QWidget* view = Child<QWidget>(View(), "pnlView");
  QWidget* image = Child<QWidget>(View(), "imgPicture");
  // With the 400 x 200 picture and ShownType 2, the image spans the view's width less 2 on each
  // side and keeps the 2 : 1 proportion: a view 500 wide gives 496 x 248, allowing one pixel for
  // rounding.
  EXPECT_EQ(image->x(), 2);
  EXPECT_EQ(image->width(), view->width() - 4);
  EXPECT_NEAR(image->height(), (view->width() - 4) / 2, 1);

  // For these bytes the view shows a box whose text holds the file name.
  panel_.SetQuestionAttachment(Bytes("схема.wmf", std::string(300, 'w')), {});
  EXPECT_TRUE(Child<TNeutralBox>(View(), "boxPicture")->Text().contains(U("схема.wmf")));
  Shoot(&panel_, QStringLiteral("attach-picture-wmf"));

  panel_.SetQuestionAttachment(Bytes("звонок.wav", "RIFF....WAVE"), {});
  // The file name is passed so its Latin extension is not counted as English on screen.
  Shoot(&panel_, QStringLiteral("attach-sound"), U("звонок.wav"));
  panel_.SetQuestionAttachment(Bytes("опыт.avi", "RIFF....AVI "), {});
  Shoot(&panel_, QStringLiteral("attach-video"));
  // The formula lies in the working folder with a 300 x 100 trailer.
  const std::string formula = (work_ / "AbCd1234.FME").string();
  WriteFileBytes(formula, "EQUATION" + Trailer(100, 300));
  panel_.SetQuestionAttachment(formula, {});
  Shoot(&panel_, QStringLiteral("attach-formula"));

  // Four answers: answer 1 gets the picture shown in a popup, answer 2 the formula, set while its
  // tab is already in front.
  panel_.SetAnswerCount(4);
  TAttachParams popup;
  popup.ShowInPopup = true;
  panel_.SetAnswerAttachment(1, picture, popup);
  ShowAnswers(1);
  Shoot(&panel_, QStringLiteral("attach-answer-tabs"));
  ShowAnswers(2);
  panel_.SetAnswerAttachment(2, formula, {});
  Shoot(&panel_, QStringLiteral("attach-answer-formula"));
}

}  // namespace
}  // namespace orv
