/*
 * Creates a sample test for a first start. A triangle picture is rendered to a PNG in a work
 * folder, five questions are built around it, and TZipTest writes them into a ".part" file. That
 * file is renamed to the final name only when every step succeeded. EnsureDemoTest skips all of
 * this when the folder already holds a test, and PlaceDemoTestOnce also requires that the
 * first-run mark was not already set and could be written before anything else happens.
 */
#include "kestrel/DemoTest.h"

#include <unistd.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <filesystem>

#include "kestrel/KestrelTexts.h"
#include "model/FileLock.h"
#include "model/TestUnit.h"
#include "model/UtilsUnit.h"
#include "settings/GlobalOptionsUnit.h"

namespace orv {

namespace fs = std::filesystem;
namespace kt = kestrel_texts;

namespace {

TTestAnswer Answer(std::string_view text, int prior) {
  TTestAnswer a;
  a.Text = std::string(text);
  // Narrowed to int8_t; the priorities used here run from -5 to 10, well inside its range.
  a.Prior = static_cast<std::int8_t>(prior);
  return a;
}

TTestQuestion Question(TQuestType type, std::string_view text, std::vector<TTestAnswer> answers) {
  TTestQuestion q;
  q.QuestType = type;
  q.Text = std::string(text);
  q.Answers = std::move(answers);
  return q;
}

// A triangle on a soft background: drawn here, so the suite ships no
// picture files.
bool DrawFigure(const std::string& file) {
  QImage image(480, 320, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient back(0, 0, 0, image.height());
  back.setColorAt(0, QColor(0xF4, 0xF7, 0xFB));
  back.setColorAt(1, QColor(0xD9, 0xE4, 0xF2));
  p.fillRect(image.rect(), back);
  QPainterPath triangle;
  triangle.moveTo(240, 40);
  triangle.lineTo(410, 280);
  triangle.lineTo(70, 280);
  triangle.closeSubpath();
  QLinearGradient fill(70, 40, 410, 280);
  fill.setColorAt(0, QColor(0xF5, 0x9E, 0x0B));
  fill.setColorAt(1, QColor(0xDC, 0x26, 0x26));
  p.setPen(QPen(QColor(0x7C, 0x2D, 0x12), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(fill);
  p.drawPath(triangle);
  p.end();
  // False when the PNG cannot be saved; WriteDemoTest then writes no test at all.
  return image.save(QString::fromStdString(file), "PNG");
}

// The picture path becomes the attachment of the fifth question; WriteDemoTest deletes the picture
// only after every question has been added.
std::vector<TTestQuestion> DemoQuestions(const std::string& picture) {
  std::vector<TTestQuestion> qs;
  qs.push_back(Question(
      qtSingle, kt::kDemoQ1,
      {Answer(kt::kDemoQ1Right, 10), Answer(kt::kDemoQ1Wrong1, 0), Answer(kt::kDemoQ1Wrong2, 0)}));
  qs.push_back(Question(
      qtMultiple, kt::kDemoQ2,
      {Answer(kt::kDemoQ2Right1, 5), Answer(kt::kDemoQ2Right2, 5), Answer(kt::kDemoQ2Wrong, -5)}));
  // Stored out of order: the priorities give the right order.
  qs.push_back(Question(qtSequence, kt::kDemoQ3,
                        {Answer(kt::kDemoQ3Step3, 2), Answer(kt::kDemoQ3Step1, 0),
                         Answer(kt::kDemoQ3Step4, 3), Answer(kt::kDemoQ3Step2, 1)}));
  // Synonyms are separated by the byte 0xA6.
  qs.push_back(Question(
      qtInput, kt::kDemoQ4,
      {Answer(std::string(kt::kDemoQ4Answer) + '\xA6' + std::string(kt::kDemoQ4Synonym), 10)}));
  TTestQuestion figure = Question(
      qtSingle, kt::kDemoQ5,
      {Answer(kt::kDemoQ5Wrong1, 0), Answer(kt::kDemoQ5Right, 10), Answer(kt::kDemoQ5Wrong2, 0)});
  figure.AttachType = atPicture;
  figure.AttachFile = picture;
  figure.Attach.ShownType = 2;
  qs.push_back(std::move(figure));
  return qs;
}

}  // namespace

bool TestFolderHasTests(const std::string& testDir) {
  std::error_code ec;
  // With an error code, a missing or unreadable folder ends the loop instead of throwing, and the
  // folder then counts as holding no tests.
  for (fs::directory_iterator it(testDir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    // is_regular_file keeps a folder whose name ends in the extension from counting as a test.
    if (SameTextLatin(p.extension().string(), ".ts2") && it->is_regular_file(ec)) return true;
  }
  return false;
}

std::string WriteDemoTest(const std::string& testDir, const std::string& workDir) {
  std::error_code ec;
  // Errors are ignored here: a folder that could not be made shows up later as a failure to draw
  // the picture or to create the test.
  fs::create_directories(testDir, ec);
  fs::create_directories(workDir, ec);
  const fs::path picture = fs::path(workDir) / std::string(kt::kDemoPictureName);
  const fs::path file = fs::path(testDir) / std::string(kt::kDemoFileName);
  // Written beside and renamed into place, so the folder never holds half a test.
  const fs::path partial = fs::path(testDir) / (std::string(kt::kDemoFileName) + ".part");
  bool ok = DrawFigure(picture.string());
  if (ok) {
    TZipTest test;
    test.SetTempBase(workDir);
    // The chain stops at the first failing step, leaving ok false.
    ok = test.CreateNew(partial.string(), "") && test.Open(partial.string(), "") &&
         test.SetCaption(kt::kDemoTitle) && test.SetTestInfo(kt::kDemoInfo);
    if (ok) {
      TTestSettings settings;
      settings.GlobalTimeLimit = -1;
      // Must match the five questions DemoQuestions builds; the count is checked after they are
      // added.
      settings.QuestsCount = 5;
      settings.QuestsByOrder = true;
      settings.AnswersByOrder = false;
      settings.ShowRightAnswer = 10;
      settings.MissedCount = -1;
      test.WriteSettings(settings);
      for (TTestQuestion& q : DemoQuestions(picture.string())) {
        test.AddQuestion(std::move(q));
        // Once any addition reports an error, ok stays false, though the remaining questions are
        // still added.
        ok = ok && test.LastError() == 0;
      }
      ok = ok && test.QuestCount() == 5;
    }
  }
  // The partial file was this program's alone: its lock file goes with it.
  fs::remove(FileLock::LockFileOf(partial), ec);
  fs::remove(picture, ec);
  fs::remove(workDir, ec);  // only when it is empty
  if (ok) {
    // A failed rename sets ec and so clears ok, which sends the partial file to removal below.
    fs::rename(partial, file, ec);
    ok = !ec;
  }
  if (!ok) {
    fs::remove(partial, ec);
    return {};
  }
  return file.string();
}

std::string EnsureDemoTest(const std::string& testDir, const std::string& workDir) {
  if (TestFolderHasTests(testDir)) return {};
  return WriteDemoTest(testDir, workDir);
}

std::string PlaceDemoTestOnce(const std::string& optionsFile, const std::string& testDir,
                              const std::string& tmpDir) {
  // Either an existing mark or a failed write returns empty before any file is touched.
  if (ReadFirstRunMark(optionsFile, kDemoTestMark) ||
      !WriteFirstRunMark(optionsFile, kDemoTestMark))
    return {};
  // The work folder's name carries the process id, for example DEMOTEST4242 for process 4242, so
  // two programs starting at once do not share it.
  return EnsureDemoTest(
      testDir, IncludeBackslash(tmpDir) + "DEMOTEST" + std::to_string(::getpid()) + kPathSeparator);
}

}  // namespace orv
