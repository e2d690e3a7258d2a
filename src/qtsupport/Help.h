#pragma once
// The suite's help: a book of HTML pages, one per topic ("tpEditor",
// "tpAuthor", ...), shown in one help window shared by the program.

#include <QMainWindow>
#include <QUrl>
#include <string_view>

class QTextBrowser;

namespace orv {

// The page of a topic: help/<topic>.html beside the program when present,
// else the page compiled into the suite. Empty for an unknown topic or a name
// that is not a plain identifier (letters, digits, '_').
QUrl HelpTopicUrl(std::string_view topic);
// The book's contents page.
QUrl HelpIndexUrl();

// Opens the help window maximised on the topic. An unknown topic opens the
// contents with a note, and gives false.
bool ShowHelp(std::string_view topic);

class THelpWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit THelpWindow(QWidget* parent = nullptr);
  // The program's one help window, made on first use.
  static THelpWindow* Instance();
  // The instance if one was made, without making it.
  static THelpWindow* Existing();

  void Open(const QUrl& page, const QString& note = {});
  QTextBrowser* Browser() const { return browser_; }

 private:
  QTextBrowser* browser_;
};

}  // namespace orv
