#include "qtsupport/SuiteTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace orv {

namespace {

// Qt's catalogue keeps the standard "OK" in Latin letters; the suite writes
// it "ОК" like its own buttons.
class TSuiteWords : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char*, const char* sourceText, const char*, int) const override {
    if (qstrcmp(sourceText, "OK") == 0 || qstrcmp(sourceText, "&OK") == 0)
      return QStringLiteral("ОК");
    return {};
  }
};

}  // namespace

bool InstallSuiteTranslations(QCoreApplication& app) {
  // Owned by the application, so they live as long as the texts they give.
  auto* translator = new QTranslator(&app);
  const bool loaded =
      translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  if (loaded)
    QCoreApplication::installTranslator(translator);
  else
    delete translator;
  // Installed last, so looked up first.
  QCoreApplication::installTranslator(new TSuiteWords(&app));
  return loaded;
}

}  // namespace orv
