// The question attachment window and frame: the fit and sizing arithmetic,
// pictures with scroll bars, sounds, neutral boxes and an OLE object in
// place of the question text.

#include <gtest/gtest.h>

#include <QApplication>
#include <QAudioDevice>
#include <QCursor>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QMediaDevices>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "model/Cp1251.h"
#include "qtsupport/Screenshots.h"
#include "session/widgets/AnswersFormUnit.h"
#include "session/widgets/AnswersFrameUnit.h"
#include "session/widgets/AnswersPopupFormUnit.h"
#include "session/widgets/MediaPlayer.h"
#include "session/widgets/NeutralBox.h"
#include "session/widgets/QuestAttachFormUnit.h"
#include "session/widgets/TestingFormUnit.h"
#include "support/TempDir.h"

namespace orv {
namespace {

const QString kShots = QStringLiteral(ORV_SCREENSHOTS_DIR);

TEST(AttachLayout, PicturesAndVideosFitTheirRoomByMode) {
  struct Case {
    QSize view, image;
    int mode;
    QRect picture, video;
  };
  const Case cases[] = {
      // Natural size, centred (larger than the room: it sticks out evenly).
      {{204, 104}, {100, 50}, 0, {52, 27, 100, 50}, {54, 29, 100, 50}},
      {{104, 104}, {300, 200}, 0, {-98, -48, 300, 200}, {-96, -46, 300, 200}},
      // Stretched over the room at (2, 2).
      {{204, 104}, {100, 50}, 1, {2, 2, 200, 100}, {2, 2, 200, 100}},
      // Proportional: limited by the height, then by the width.
      {{404, 104}, {100, 50}, 2, {102, 2, 200, 100}, {102, 2, 200, 100}},
      {{104, 404}, {100, 50}, 2, {2, 177, 100, 50}, {2, 177, 100, 50}},
      // Nothing to show when a size is 0.
      {{4, 104}, {100, 50}, 2, {}, {}},
      {{204, 104}, {0, 50}, 0, {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitPicture(c.view, c.image, c.mode), c.picture) << c.mode << " " << c.view.width();
    EXPECT_EQ(FitVideo(c.view, c.image, c.mode), c.video) << c.mode << " " << c.view.width();
  }
  EXPECT_EQ(FitStored({104, 104}, {200, 100}), QRect(2, 27, 100, 50));
  EXPECT_TRUE(FitStored({104, 104}, {0, 100}).isEmpty());
}

TEST(AttachLayout, TheWindowTakesHalfTheWidthOrTheRoomBelowTheQuestion) {
  const QSize screen(1280, 800);
  // Room below the question: 800 - (230 + 100 + 40 + 20) = 410 high, 640 wide.
  // A wide picture is limited by the width, a tall one by the height.
  EXPECT_EQ(AttachWindowSize(screen, 230, 100, {800, 400}, 40, false, 30), QSize(640, 360));
  EXPECT_EQ(AttachWindowSize(screen, 230, 100, {300, 600}, 40, false, 30), QSize(205, 450));
  // A sound's size is fixed: its own width, client height plus the caption.
  EXPECT_EQ(AttachWindowSize(screen, 230, 100, {640, 34}, 0, true, 30), QSize(640, 64));
  // A content without size is read as 200 x 100.
  EXPECT_EQ(AttachWindowSize(screen, 230, 100, {0, 0}, 40, false, 30), QSize(640, 360));

  // An OLE object in place of the text: panel 640 wide, border 10, window
  // 800 high, panel top 10, info 100: room 608 x 648.
  EXPECT_EQ(OleInPlace(640, 10, 800, 10, 100, {400, 100}), QRect(16, 16, 608, 152));
  EXPECT_EQ(OleInPlace(640, 10, 800, 10, 100, {100, 400}), QRect(239, 16, 162, 648));
  EXPECT_EQ(OleInPlace(640, 10, 800, 10, 100, {0, 0}), QRect(16, 16, 608, 304));
}

class AttachWindow : public ::testing::Test {
 protected:
  std::string Picture(int w, int h, const char* name = "p.png") {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(0x30, 0x80, 0xc0));
    const std::string file = (dir_ / name).string();
    EXPECT_TRUE(image.save(QString::fromStdString(file)));
    return file;
  }
  test::TempDir dir_;
  TMediaPlayer player_;
};

TEST_F(AttachWindow, ALargePictureAtNaturalSizeScrollsAndAFittedOneDoesNot) {
  const std::string file = Picture(900, 700);
  TAttachParams natural;
  TfrQuestAttach frame(atPicture, file, natural, player_, 600);
  frame.resize(400, 300);
  frame.show();
  auto* h = frame.findChild<QScrollBar*>("sbHorz");
  auto* v = frame.findChild<QScrollBar*>("sbVert");
  auto* image = frame.findChild<QLabel*>("imgPicture");
  EXPECT_EQ(frame.NaturalSize(), QSize(900, 700));
  ASSERT_TRUE(h->isVisible() && v->isVisible());
  // The page is the part shown; moving the bar moves the picture.
  EXPECT_LT(h->pageStep(), 50);
  EXPECT_EQ(h->maximum(), 100 - h->pageStep());
  h->setValue(h->maximum());
  EXPECT_EQ(image->x(), -qRound(h->maximum() / 100.0 * 900));
  EXPECT_EQ(image->size(), QSize(900, 700));

  TAttachParams fitted;
  fitted.ShownType = 2;
  TfrQuestAttach fit(atPicture, file, fitted, player_, 600);
  fit.resize(400, 300);
  fit.show();
  EXPECT_FALSE(fit.findChild<QScrollBar*>("sbHorz")->isVisible());
  EXPECT_FALSE(fit.findChild<QScrollBar*>("sbVert")->isVisible());
  EXPECT_EQ(fit.findChild<QLabel*>("imgPicture")->geometry(), QRect(9, 2, 381, 296));
}

TEST_F(AttachWindow, PicturesQtCannotDecodeAndFormulasAreNeutralBoxes) {
  const std::string emf = (dir_ / "f.emf").string();
  test::WriteFileBytes(emf, "not a picture this toolkit reads");
  TAttachParams params;
  params.Width = 300;
  params.Height = 100;
  for (TAttachType type : {atPicture, atFormula, atOle}) {
    TfrQuestAttach frame(type, emf, params, player_, 600);
    frame.resize(304, 304);
    frame.show();
    auto* box = frame.findChild<TNeutralBox*>("OLECONTAIN");
    ASSERT_NE(box, nullptr) << int(type);
    EXPECT_EQ(box->Text().toStdString(), Cp1251ToUtf8(AttachTypeName(type)));
    EXPECT_EQ(box->geometry(), QRect(2, 102, 300, 100));
  }
}

class TestingAttach : public AttachWindow {
 protected:
  void SetUp() override {
    window_ = std::make_unique<TfTesting>(TTestingLook{});
    window_->show();
  }
  QWidget* Find(const char* name) { return window_->findChild<QWidget*>(name); }
  std::unique_ptr<TfTesting> window_;
};

TEST_F(TestingAttach, APictureGetsTheResizableWindowBelowTheQuestion) {
  TAttachParams params;
  params.ShownType = 2;
  window_->Presentation().ShowQuestAttach(atPicture, Picture(800, 400), params);
  window_->Presentation().ShowQuestionAndAnswers();
  TfQuestAttach* attach = window_->QuestAttachWindow();
  ASSERT_TRUE(attach->isVisible());
  EXPECT_TRUE(attach->Resizable());
  EXPECT_TRUE(attach->findChild<QLabel*>("sbMain")->isVisible());
  const QWidget* question = Find("pnlQuestion");
  EXPECT_EQ(attach->y(), question->y() + question->height() + 10);
  EXPECT_EQ(attach->width(), 640);
  EXPECT_TRUE(test::ClippedTexts(attach).isEmpty())
      << test::ClippedTexts(attach).join('\n').toStdString();
  EXPECT_TRUE(test::SaveShot(window_.get(), kShots, QStringLiteral("testing-picture")));
  window_->Presentation().HideQuestionAndAnswers();
  EXPECT_FALSE(attach->isVisible());
}

TEST_F(TestingAttach, AnAutoStartSoundIsFixedInSizeWithoutStatusBar) {
  const std::string wav = (dir_ / "s.wav").string();
  test::WriteFileBytes(wav, std::string("RIFF") + std::string(40, '\0'));
  TAttachParams params;
  params.AutoStart = true;
  window_->Presentation().ShowQuestAttach(atSound, wav, params);
  TfQuestAttach* attach = window_->QuestAttachWindow();
  EXPECT_FALSE(attach->Resizable());
  EXPECT_FALSE(attach->findChild<QLabel*>("sbMain")->isVisible());
  EXPECT_EQ(attach->width(), Find("pnlQuestion")->width());
  EXPECT_EQ(attach->height(), 34 + attach->NonClientHeight());
  // Played at once where there is a sound device; elsewhere nothing plays.
  const bool device = !QMediaDevices::audioOutputs().isEmpty();
  EXPECT_EQ(window_->MediaPlayer()->Source().isEmpty(), !device);
  window_->Presentation().StopMedia();
  EXPECT_TRUE(window_->MediaPlayer()->Source().isEmpty());
}

TEST_F(TestingAttach, AnOleObjectReplacingTheTextHidesItAndUsesNoWindow) {
  TAttachParams params;
  params.ReplaceText = true;
  params.Width = 400;
  params.Height = 100;
  window_->Presentation().ShowQuestAttach(atOle, (dir_ / "o.ole").string(), params);
  window_->Presentation().ShowQuestionAndAnswers();
  EXPECT_FALSE(window_->QuestAttachWindow()->isVisible());
  EXPECT_FALSE(Find("lbQuestion")->isVisible());
  QWidget* object = Find("ocQuestion");
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(object->isVisible());
  EXPECT_EQ(object->x(), 16);
  EXPECT_EQ(Find("pnlQuestion")->height(), object->height() + 2 * 10 + 12);
  window_->Presentation().HideQuestionAndAnswers();
  EXPECT_EQ(Find("ocQuestion"), nullptr);
  EXPECT_FALSE(Find("lbQuestion")->isHidden());
}

// The pointer really goes there (or away, to the empty left of the window),
// so that the enter and leave events Qt derives from it agree with ours.
// Without `wait` the hover is only posted (inside a slide's own timer, whose
// ticks cannot come while it runs).
void Hover(QWidget* panel, bool enter, bool wait = true) {
  if (enter) {
    const QPoint at = panel->rect().center();
    QCursor::setPos(panel->mapToGlobal(at));
    QEnterEvent event(at, at, panel->mapToGlobal(QPointF(at)));
    QApplication::sendEvent(panel, &event);
  } else {
    QCursor::setPos(panel->window()->mapToGlobal(QPoint(5, panel->window()->height() - 5)));
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(panel, &event);
  }
  if (wait) QApplication::processEvents();  // the queued hover runs its slide
}

TEST_F(TestingAttach, AnAnswersPictureOrFormulaPopsUpUnderThePointerOnly) {
  const std::string picture = Picture(1000, 200);
  std::vector<TTestAnswer> answers(3);
  answers[0].Text = "plain";
  answers[1].Text = "picture";
  answers[1].AttachType = atPicture;
  answers[1].AttachFile = picture;
  answers[1].Attach.ShowInPopup = true;
  answers[2].Text = "formula";
  answers[2].AttachType = atFormula;
  answers[2].AttachFile = (dir_ / "f.mml").string();
  answers[2].Attach.ShowInPopup = true;
  answers[2].Attach.Width = 100;
  answers[2].Attach.Height = 50;
  window_->AnswersModel().SetAnswers(answers, false, qtSingle);
  window_->Presentation().ShowQuestionAndAnswers();
  TfAnswersPopup* popup = window_->AnswersPopup();
  TfrAnswersList* list = window_->AnswersWindow()->List();

  Hover(list->Panel(0), true);  // no attachment: nothing pops up
  EXPECT_FALSE(popup->isVisible());
  Hover(list->Panel(0), false);

  // Sized from the testing window, slid in to the top right corner.
  Hover(list->Panel(1), true);
  ASSERT_TRUE(popup->isVisible());
  EXPECT_EQ(popup->size(), QSize(640 - 30, 240 - 20));
  EXPECT_EQ(popup->pos(), QPoint(1280 - popup->width() - 10, 10));
  QWidget* panel = popup->Panel();
  EXPECT_EQ(panel->width(), popup->width() - 2 * popup->frameWidth() - 20);
  // Wider than the panel: shrunk to its proportions, centred.
  auto* image = popup->findChild<QLabel*>("imgPopup");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width(), panel->width() - 4);
  EXPECT_EQ(image->height(), qRound((panel->width() - 4) / 5.0));
  EXPECT_TRUE(test::SaveShot(window_.get(), kShots, QStringLiteral("testing-popup")));
  Hover(list->Panel(1), false);
  EXPECT_FALSE(popup->isVisible());
  EXPECT_EQ(popup->y(), -popup->height());

  // A formula is a neutral box at its stored size when it fits.
  Hover(list->Panel(2), true);
  auto* box = popup->findChild<TNeutralBox*>("OLECONTAIN");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->width() * 50, box->height() * 100);
  Hover(list->Panel(2), false);
  window_->Presentation().HideQuestionAndAnswers();
  EXPECT_FALSE(popup->isVisible());
}

// The pointer crosses panels faster than a pop-up slides: each pop-up
// follows the pointer, and none outlives the question.
TEST_F(TestingAttach, PopUpsFollowThePointerThroughEverySlide) {
  std::vector<TTestAnswer> answers(2);
  answers[0].AttachFile = Picture(300, 100, "a.png");
  answers[1].AttachFile = Picture(100, 80, "b.png");
  for (TTestAnswer& a : answers) {
    a.Text = "picture";
    a.AttachType = atPicture;
    a.Attach.ShowInPopup = true;
  }
  window_->AnswersModel().SetAnswers(answers, false, qtSingle);
  TfAnswersPopup* popup = window_->AnswersPopup();
  TfrAnswersList* list = window_->AnswersWindow()->List();
  auto* animation = window_->findChild<QTimer*>("tmrAnimation");
  ASSERT_NE(animation, nullptr);
  auto shownPicture = [popup] {
    auto* image = popup->findChild<QLabel*>("imgPopup");
    return popup->isVisible() && image ? image->pixmap().size() : QSize();
  };

  // The pointer rests on an answer while the panels slide in: nothing pops
  // up before they are in place, and the pop-up comes once they are.
  bool earlyPopup = false;
  const auto watch = QObject::connect(animation, &QTimer::timeout, window_.get(), [&] {
    const QWidget* answersWindow = window_->AnswersWindow();
    const int inPlace = window_->width() - answersWindow->width() - 10;
    if (popup->isVisible() && answersWindow->x() != inPlace) earlyPopup = true;
  });
  // The question slides 20 steps, then the answers window 10: the pointer
  // meets an answer as it slides.
  int ticks = 0;
  const auto enterEarly = QObject::connect(animation, &QTimer::timeout, window_.get(), [&] {
    if (++ticks == 24) Hover(list->Panel(1), true, false);
  });
  window_->Presentation().ShowQuestionAndAnswers();
  QObject::disconnect(enterEarly);
  QApplication::processEvents();
  EXPECT_FALSE(earlyPopup);
  EXPECT_EQ(shownPicture(), QSize(100, 80));
  Hover(list->Panel(1), false);
  ASSERT_FALSE(popup->isVisible());

  // Straight from one answer to the next: the first pop-up slides out, the
  // second slides in and stays while the pointer rests on it.
  Hover(list->Panel(0), true);
  ASSERT_EQ(shownPicture(), QSize(300, 100));
  {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(list->Panel(0), &leave);
    const QPoint at = list->Panel(1)->rect().center();
    QEnterEvent enter(at, at, list->Panel(1)->mapToGlobal(QPointF(at)));
    QApplication::sendEvent(list->Panel(1), &enter);
    QApplication::processEvents();
  }
  EXPECT_EQ(shownPicture(), QSize(100, 80));
  EXPECT_EQ(popup->y(), 10);

  // The pointer crosses an answer while the question slides out: no pop-up
  // stays for the right-answer window and the next question.
  Hover(list->Panel(1), false);
  ticks = 0;
  const auto crossLate = QObject::connect(animation, &QTimer::timeout, window_.get(), [&] {
    ++ticks;
    if (ticks == 2) Hover(list->Panel(0), true, false);
    if (ticks == 4) Hover(list->Panel(0), false, false);
    if (ticks == 6) Hover(list->Panel(1), true, false);
  });
  window_->Presentation().HideQuestionAndAnswers();
  QObject::disconnect(crossLate);
  QObject::disconnect(watch);
  QApplication::processEvents();
  EXPECT_FALSE(popup->isVisible());
}

// "Стоп" of an answer's sound is enabled only while that sound plays: not
// after another starts, nor when the file cannot be played at all.
TEST_F(TestingAttach, AnAnswersStopButtonFollowsItsOwnSound) {
  const std::string wav = (dir_ / "s.wav").string();
  test::WriteFileBytes(wav, std::string("RIFF") + std::string(40, '\0'));
  std::vector<TTestAnswer> answers(3);
  for (TTestAnswer& a : answers) {
    a.Text = "sound";
    a.AttachType = atSound;
    a.AttachFile = wav;
  }
  answers[2].AttachFile = (dir_ / "missing.wav").string();
  window_->AnswersModel().SetAnswers(answers, false, qtSingle);
  window_->Presentation().ShowQuestionAndAnswers();
  TfrAnswersList* list = window_->AnswersWindow()->List();
  const bool device = !QMediaDevices::audioOutputs().isEmpty();
  list->PlayButton(0)->click();
  EXPECT_EQ(list->StopButton(0)->isEnabled(), device);
  list->PlayButton(1)->click();
  EXPECT_FALSE(list->StopButton(0)->isEnabled());
  EXPECT_TRUE(list->PlayButton(0)->isEnabled());
  EXPECT_EQ(list->StopButton(1)->isEnabled(), device);
  list->PlayButton(2)->click();
  EXPECT_FALSE(list->StopButton(1)->isEnabled());
  EXPECT_FALSE(list->StopButton(2)->isEnabled());
  EXPECT_TRUE(list->PlayButton(2)->isEnabled());
  window_->Presentation().StopMedia();
}

TEST_F(TestingAttach, AVideosWindowTakesTheVideosSizeOnceKnown) {
  const std::string video = (dir_ / "v.avi").string();
  test::WriteFileBytes(video, "not a video");
  window_->Presentation().ShowQuestAttach(atVideo, video, TAttachParams{});
  TfQuestAttach* attach = window_->QuestAttachWindow();
  TfrQuestAttach* frame = attach->Frame();
  ASSERT_NE(frame, nullptr);
  const QPoint at = attach->pos();
  QWidget* display = frame->findChild<QWidget*>("pnlVideo");
  ASSERT_NE(display, nullptr);
  // The player reports the size as a decoder would.
  emit window_->MediaPlayer()->VideoSizeKnown(display, QSize(160, 120));
  EXPECT_EQ(frame->NaturalSize(), QSize(160, 120));
  const int extra = frame->ExtraHeight() + attach->NonClientHeight() + attach->StatusHeight();
  const QWidget* question = Find("pnlQuestion");
  EXPECT_EQ(attach->size(), AttachWindowSize(window_->size(), question->y() + question->height(),
                                             Find("gbxInfo")->sizeHint().height(), QSize(160, 120),
                                             extra, false, attach->NonClientHeight()));
  EXPECT_EQ(attach->pos(), at);
  // Another display's video changes nothing here.
  QWidget other;
  emit window_->MediaPlayer()->VideoSizeKnown(&other, QSize(640, 480));
  EXPECT_EQ(frame->NaturalSize(), QSize(160, 120));
  window_->Presentation().StopMedia();
}

}  // namespace
}  // namespace orv
