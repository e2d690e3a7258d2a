/*
 * Builds the settings dialog from the values the INI file holds now. On OK it checks the typed
 * port, then the address, and writes both back before closing the dialog as accepted. The
 * constructor reads the file once; it is rewritten only inside btnOkClick, through
 * SaveClientAddress. Each failed check shows an error, puts the focus in the box at fault and
 * keeps the dialog open. Cancel closes it without writing anything.
 */
#include "wren/SettingsFormUnit.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "model/Cp1251.h"
#include "qtsupport/QtText.h"
#include "qtsupport/SuiteStyle.h"
#include "session/SessionTexts.h"
#include "session/SessionTypes.h"
#include "wren/WrenSettings.h"
#include "wren/WrenTexts.h"

namespace orv {

TfSettings::TfSettings(std::string iniFile, QWidget* parent)
    : QDialog(parent),
      iniFile_(std::move(iniFile)),
      eAddress_(new QLineEdit(this)),
      ePort_(new QLineEdit(this)),
      messages_(this) {
  using namespace wren_texts;
  setObjectName(QStringLiteral("fSettings"));
  setWindowTitle(ToQt(kSettingsCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  const TClientOptions options = LoadClientOptions(iniFile_);
  eAddress_->setObjectName(QStringLiteral("eAddress"));
  eAddress_->setText(ToQt(options.Address));
  eAddress_->setMinimumWidth(360);  // room for the caption in the title bar
  ePort_->setObjectName(QStringLiteral("ePort"));
  ePort_->setText(QString::number(options.Port));

  auto* lbAddress = new QLabel(ToQt(kSettingsAddress), this);
  auto* lbPort = new QLabel(ToQt(kSettingsPort), this);
  lbAddress->setBuddy(eAddress_);
  lbPort->setBuddy(ePort_);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok =
      buttons->addButton(ToQt(session_texts::kOkButton), QDialogButtonBox::AcceptRole);
  QPushButton* cancel =
      buttons->addButton(ToQt(session_texts::kCancelButton), QDialogButtonBox::RejectRole);
  ok->setObjectName(QStringLiteral("btnOk"));
  cancel->setObjectName(QStringLiteral("btnCancel"));
  ok->setDefault(true);
  ok->setIcon(
      ThemeIcon({"dialog-ok", "emblem-default"}, style()->standardIcon(QStyle::SP_DialogOkButton)));
  cancel->setIcon(ThemeIcon({"dialog-cancel", "process-stop"},
                            style()->standardIcon(QStyle::SP_DialogCancelButton)));
  // OK goes through btnOkClick rather than straight to accept, so invalid input keeps the dialog
  // open; Cancel rejects at once and writes nothing.
  connect(ok, &QPushButton::clicked, this, &TfSettings::btnOkClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  // The labels over their boxes.
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbAddress);
  layout->addWidget(eAddress_);
  layout->addSpacing(6);
  layout->addWidget(lbPort);
  layout->addWidget(ePort_);
  layout->addSpacing(10);
  layout->addWidget(buttons);
  eAddress_->setFocus();
}

void TfSettings::btnOkClick() {
  using namespace wren_texts;
  const std::string caption(session_texts::kCaptionError);
  // The port is checked before the address: " 8080 " gives 8080, while "0", "65536" or "80a" give
  // nothing and stop here.
  const std::optional<std::uint16_t> port = ParsePort(FromQt(ePort_->text()));
  if (!port) {
    messages_.Show(std::string(kBadPort), caption, TMsgIcon::Error, TMsgButtons::Ok);
    ePort_->setFocus();
    return;
  }
  // The address is saved as typed, untrimmed; only the emptiness check ignores blanks, so "   " is
  // refused but " host" is saved with its leading blank.
  const std::string address = FromQt(eAddress_->text());
  if (eAddress_->text().trimmed().isEmpty()) {
    messages_.Show(std::string(kNoAddress), caption, TMsgIcon::Error, TMsgButtons::Ok);
    eAddress_->setFocus();
    return;
  }
  // SaveClientAddress rewrites the file keeping its other values, such as BackColor; the file name
  // is converted to Windows-1251 for the message, whose texts are in that encoding.
  if (!SaveClientAddress(iniFile_, address, *port)) {
    // Nothing typed is lost: the dialog stays open for another try.
    messages_.Show(FormatText(kSettingsNotSaved, Utf8ToCp1251(iniFile_)), caption, TMsgIcon::Error,
                   TMsgButtons::Ok);
    return;
  }
  // Accepted only after a successful write, so an accepted exec() means the file holds the new
  // values.
  accept();
}

}  // namespace orv
