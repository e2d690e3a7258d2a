/*
 * Shows a client's screen log in an MDI subwindow, with the current session on one tab and the
 * logs of ended attempts on another. Attach hooks the window into a TClientModel's OnScreenLine
 * and OnScreenCleared callbacks and replays the lines already on the model's screen. Any
 * OnScreenLine handler set before Attach keeps running and is called first; Detach puts it back.
 * Lines are added as plain text, coloured by TLogColour. Closing only hides the window, and the
 * destructor detaches, so the model's callbacks no longer refer to the window.
 */
#include "halyard/ClientFormUnit.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <memory>

#include "halyard/HalyardFormTexts.h"
#include "net/HalyardTexts.h"
#include "qtsupport/QtText.h"

namespace orv {

namespace ht = halyard_texts;

// Normal, and any value not listed, gives black.
QColor LogColour(TLogColour colour) {
  switch (colour) {
    case TLogColour::Grey: return QColor(0x80, 0x80, 0x80);
    case TLogColour::Green: return QColor(0x00, 0x80, 0x00);
    case TLogColour::Blue: return QColor(0x00, 0x00, 0xC0);
    case TLogColour::Red: return QColor(0xC0, 0x00, 0x00);
    case TLogColour::Normal: break;
  }
  return QColor(Qt::black);
}

void AppendLogLine(QTextEdit* log, const QString& text, const QColor& colour, bool bold) {
  QTextCursor cursor(log->document());
  cursor.movePosition(QTextCursor::End);
  // Every line but the first starts a new block, so the document never begins with an empty line.
  if (!log->document()->isEmpty()) cursor.insertBlock();
  QTextCharFormat format;
  format.setForeground(colour);
  format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
  // insertText takes the text as it is: a name like "<b>" stays those
  // characters. Line breaks inside the text become blocks of their own.
  QString plain = text;
  plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  cursor.insertText(plain, format);
}

namespace {

QTextEdit* MakeLog(const char* name) {
  auto* log = new QTextEdit;
  log->setObjectName(QString::fromLatin1(name));
  log->setReadOnly(true);
  log->setAcceptRichText(false);
  log->setUndoRedoEnabled(false);
  // A log scrolled to its end stays there as lines come and the window is
  // resized; one scrolled back to read stays where the reader left it.
  QScrollBar* bar = log->verticalScrollBar();
  // Shared by both lambdas, which keep it alive. It starts true, so a new log follows its end.
  auto atEnd = std::make_shared<bool>(true);
  QObject::connect(bar, &QScrollBar::valueChanged, log,
                   [bar, atEnd](int value) { *atEnd = value >= bar->maximum(); });
  QObject::connect(bar, &QScrollBar::rangeChanged, log, [bar, atEnd](int, int maximum) {
    // When the content grows or the window resizes, the bar jumps to the new maximum only if the
    // reader was at the end.
    if (*atEnd) bar->setValue(maximum);
  });
  return log;
}

}  // namespace

TfClient::TfClient(QWidget* parent) : QMdiSubWindow(parent) {
  setObjectName(QStringLiteral("fClient"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* body = new QWidget;
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(4, 4, 4, 4);
  pnlCaption_ = new QLabel(ToQt(texts::kClientCaption));
  pnlCaption_->setObjectName(QStringLiteral("pnlCaption"));
  QFont serif(QStringLiteral("serif"));
  serif.setStyleHint(QFont::Serif);
  serif.setPointSize(serif.pointSize() + 1);
  serif.setBold(true);
  pnlCaption_->setFont(serif);
  pnlCaption_->setStyleSheet(QStringLiteral("color: #0000C0"));
  pnlCaption_->setTextFormat(Qt::PlainText);
  pnlCaption_->setWordWrap(true);
  layout->addWidget(pnlCaption_);

  tabs_ = new QTabWidget;
  tabs_->setObjectName(QStringLiteral("pcMain"));
  auto* current = new QWidget;
  auto* currentLayout = new QVBoxLayout(current);
  currentLayout->setContentsMargins(4, 4, 4, 4);
  auto* group = new QGroupBox(ToQt(ht::kGroupLog));
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->setContentsMargins(4, 4, 4, 4);
  reMain_ = MakeLog("reMain");
  groupLayout->addWidget(reMain_);
  currentLayout->addWidget(group);
  tabs_->addTab(current, ToQt(ht::kTabCurrent));
  auto* past = new QWidget;
  auto* pastLayout = new QVBoxLayout(past);
  pastLayout->setContentsMargins(4, 4, 4, 4);
  reMainOld_ = MakeLog("reMainOld");
  pastLayout->addWidget(reMainOld_);
  tabs_->addTab(past, ToQt(ht::kTabPast));
  layout->addWidget(tabs_);
  setWidget(body);
  setWindowTitle(ToQt(texts::kClientCaption));
  resize(520, 380);
}

TfClient::~TfClient() {
  Detach();
}

void TfClient::Attach(TClientModel& model) {
  Detach();
  model_ = &model;
  // Keeps the handler already installed, so it still receives every line.
  chained_ = model.OnScreenLine;
  model.OnScreenLine = [this](const TScreenLine& line) {
    if (chained_) chained_(line);
    AddLine(line);
  };
  model.OnScreenCleared = [this] { Cleared(); };
  // Cleared before the replay, so the log matches the model's screen line for line.
  reMain_->clear();
  for (const TScreenLine& line : model.Screen()) AddLine(line);
  UpdateCaption();
}

void TfClient::Detach() {
  if (model_ == nullptr) return;
  model_->OnScreenCleared = nullptr;
  // Puts back the saved handler rather than clearing it, so an earlier subscriber keeps receiving
  // lines.
  model_->OnScreenLine = chained_;
  chained_ = nullptr;
  model_ = nullptr;
}

void TfClient::UpdateCaption() {
  // An empty caption leaves the last one shown.
  if (model_ == nullptr || model_->Caption().empty()) return;
  const QString caption = ToQt(model_->Caption());
  setWindowTitle(caption);
  pnlCaption_->setText(caption);
}

void TfClient::AddLine(const TScreenLine& line) {
  if (model_ == nullptr) return;
  // A bulleted line gets a bullet prefix and bold text.
  const QString bullet = line.Bullet ? QStringLiteral("\u2022 ") : QString();
  AppendLogLine(reMain_, bullet + ToQt(line.Text), LogColour(line.Colour), line.Bullet);
  UpdateCaption();
}

// The model starts its screen afresh: at a login, a list request and the
// end of an attempt. An attempt that ended left its log in the past sessions.
void TfClient::Cleared() {
  if (model_ == nullptr) return;
  reMain_->clear();
  const std::string& past = model_->PastSessions();
  // pastShown_ counts the bytes of PastSessions already copied, so only what was added since is
  // appended: with 120 shown and 200 now, the last 80 bytes go in.
  if (past.size() > pastShown_) {
    const std::string added = past.substr(pastShown_);
    pastShown_ = past.size();
    // "\r\n\r\n" + name + ("\r\n" + line)...
    std::size_t at = 0;
    int index = 0;
    // Splits the added text on "\r\n". For "\r\n\r\nT1\r\nq1" the pieces are "", "", "T1", "q1".
    // Piece 2, the name, is drawn bold red, and piece 0 is skipped while the log is empty, so the
    // first session has no leading blank line.
    while (at <= added.size()) {
      std::size_t end = added.find("\r\n", at);
      if (end == std::string::npos) end = added.size();
      const QString text = ToQt(std::string_view(added).substr(at, end - at));
      if (index == 2)
        AppendLogLine(reMainOld_, text, LogColour(TLogColour::Red), true);
      else if (index > 0 || !reMainOld_->document()->isEmpty())
        AppendLogLine(reMainOld_, text, LogColour(TLogColour::Normal));
      ++index;
      // Skipping the two separator bytes. After the last piece, at passes the end and the loop
      // stops.
      at = end + 2;
    }
  }
  UpdateCaption();
}

void TfClient::closeEvent(QCloseEvent* event) {
  // The window lives as long as its connection: closing only hides it.
  event->ignore();
  // Leaves the maximized state before hiding, so a later show brings the window back at normal
  // size.
  if (isMaximized()) showNormal();
  hide();
}

}  // namespace orv
