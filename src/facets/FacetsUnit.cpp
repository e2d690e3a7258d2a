// The exported functions of the common dialogs library.

#include <QApplication>
#include <QPointer>

#include "facets/AboutFormUnit.h"
#include "facets/FacetsApi.h"
#include "facets/LogoFormUnit.h"
#include "facets/OptionsFormUnit.h"
#include "facets/PassFormUnit.h"
#include "qtsupport/QtText.h"

namespace orv {

namespace {

// The library's windows that live between calls.
QPointer<TfLogo> gLogo;
// QPointer clears itself when its window is deleted: on the logo's close, or through
// FreeOptionsForm. The null checks below then make a new window.
QPointer<TfOptions> gOptions;

// Widgets need a QApplication; a plain QCoreApplication or QGuiApplication fails this cast.
bool HaveApplication() {
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// Exactly Length bytes are copied, since the text has no terminator; null gives an empty string.
std::string FromShortString(const TShortString* s) {
  return s ? std::string(s->Text, s->Length) : std::string();
}

}  // namespace

extern "C" {

void ShowLogo(std::int32_t seconds) {
  if (!HaveApplication()) return;
  if (!gLogo) gLogo = new TfLogo;
  gLogo->SetTag(seconds);
  gLogo->show();
  gLogo->raise();
}

void ShowLogoHint(const TShortString* text) {
  if (!gLogo) return;
  gLogo->SetHint(ToQt(FromShortString(text)));
  gLogo->repaint();
  QCoreApplication::processEvents();
}

void HideLogo() {
  if (gLogo) gLogo->HideLogo();
}

bool EnterPass(const TShortString* password) {
  const std::string right = FromShortString(password);
  // Checked before the application test, so an empty password passes even without a QApplication.
  if (right.empty()) return true;
  if (!HaveApplication()) return false;
  TfPass prompt(right, QApplication::activeWindow());
  return prompt.Execute();
}

void* CreateOptionsForm() {
  if (!HaveApplication()) return nullptr;
  if (!gOptions) gOptions = new TfOptions(QApplication::activeWindow());
  return gOptions.data();
}

bool ShowOptions(TOptionsData* data) {
  // CreateOptionsForm makes the dialog when it is missing; null means there is no QApplication.
  if (!data || !CreateOptionsForm()) return false;
  return gOptions->Execute(*data);
}

void FreeOptionsForm() {
  delete gOptions.data();
}

void ShowAbout(const char* programName) {
  if (!HaveApplication()) return;
  TfAbout about(ToQt(programName ? programName : ""), QCoreApplication::applicationDirPath(),
                QApplication::activeWindow());
  about.exec();
}

}  // extern "C"

}  // namespace orv
