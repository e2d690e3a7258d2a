/*
 * Resolves help topic names to HTML page URLs and shows them in one help window shared by the
 * program. HelpTopicUrl checks the name, then PageUrl looks first for a file in a help folder
 * beside the executable and then for a compiled-in resource. THelpWindow wraps a text browser with
 * contents, back, forward and close actions, and Instance keeps at most one such window alive
 * through a guarded pointer. ShowHelp ties these together: it resolves the topic, falls back to
 * the index with a status note, and brings the window to the front.
 */
#include "qtsupport/Help.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QStatusBar>
#include <QTextBrowser>
#include <QToolBar>
#include <algorithm>

#include "qtsupport/QtSupportTexts.h"
#include "qtsupport/QtText.h"

namespace orv {

namespace {

// The pointer clears itself when the window is deleted, and the window deletes itself on close, so
// the next Instance call builds a fresh one.
QPointer<THelpWindow> gHelpWindow;

bool IsTopicName(std::string_view topic) {
  // Only letters, digits and '_' pass, up to 64 characters, so a topic can carry no '/' or '.' and
  // cannot name a file outside the help folder.
  return !topic.empty() && topic.size() <= 64 &&
         std::all_of(topic.begin(), topic.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '_';
         });
}

QUrl PageUrl(const QString& page) {
  const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/help/") + page;
  if (QFileInfo(beside).isFile()) return QUrl::fromLocalFile(beside);
  const QString compiled = QStringLiteral(":/help/") + page;
  // ":/help/x.html" becomes the URL "qrc:/help/x.html"; the empty QUrl below means neither copy
  // exists.
  if (QFileInfo::exists(compiled)) return QUrl(QStringLiteral("qrc") + compiled);
  return {};
}

}  // namespace

QUrl HelpTopicUrl(std::string_view topic) {
  if (!IsTopicName(topic)) return {};
  return PageUrl(QString::fromLatin1(topic.data(), static_cast<qsizetype>(topic.size())) +
                 QStringLiteral(".html"));
}

QUrl HelpIndexUrl() {
  return PageUrl(QStringLiteral("index.html"));
}

THelpWindow::THelpWindow(QWidget* parent) : QMainWindow(parent), browser_(new QTextBrowser(this)) {
  setObjectName(QStringLiteral("fHelp"));
  setWindowTitle(ToQt(texts::kHelpCaption));
  setAttribute(Qt::WA_DeleteOnClose);
  browser_->setObjectName(QStringLiteral("tbHelp"));
  browser_->setOpenExternalLinks(true);
  browser_->setFrameShape(QFrame::NoFrame);
  browser_->document()->setDocumentMargin(16);
  setCentralWidget(browser_);

  QToolBar* bar = addToolBar(ToQt(texts::kHelpContents));
  bar->setMovable(false);
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  QAction* contents = bar->addAction(ToQt(texts::kHelpContents));
  QAction* back = bar->addAction(ToQt(texts::kHelpBack));
  QAction* forward = bar->addAction(ToQt(texts::kHelpForward));
  bar->addSeparator();
  QAction* close = bar->addAction(ToQt(texts::kHelpClose));
  back->setEnabled(false);
  forward->setEnabled(false);
  back->setShortcut(QKeySequence::Back);
  forward->setShortcut(QKeySequence::Forward);
  close->setShortcut(QKeySequence(Qt::Key_Escape));
  connect(contents, &QAction::triggered, this, [this] { Open(HelpIndexUrl()); });
  connect(back, &QAction::triggered, browser_, &QTextBrowser::backward);
  connect(forward, &QAction::triggered, browser_, &QTextBrowser::forward);
  connect(close, &QAction::triggered, this, &QWidget::close);
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
  resize(900, 640);
}

THelpWindow* THelpWindow::Instance() {
  if (!gHelpWindow) gHelpWindow = new THelpWindow;
  return gHelpWindow;
}

THelpWindow* THelpWindow::Existing() {
  return gHelpWindow;
}

void THelpWindow::Open(const QUrl& page, const QString& note) {
  // An empty or invalid URL leaves the browser on its current page while the note is still
  // updated.
  if (page.isValid() && !page.isEmpty()) browser_->setSource(page);
  if (note.isEmpty())
    statusBar()->clearMessage();
  else
    statusBar()->showMessage(note);
}

bool ShowHelp(std::string_view topic) {
  THelpWindow* window = THelpWindow::Instance();
  const QUrl page = HelpTopicUrl(topic);
  if (page.isEmpty()) {
    window->Open(HelpIndexUrl(), ToQt(texts::kHelpTopicMissing).arg(ToQt(topic)));
  } else {
    window->Open(page);
  }
  window->showMaximized();
  window->raise();
  window->activateWindow();
  return !page.isEmpty();
}

}  // namespace orv
