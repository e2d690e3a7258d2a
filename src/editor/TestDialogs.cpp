/*
 * Runs the two dialogs as blocking steps and collects what they produced for the main window.
 * RunProperties reads the name and title from the dialog's model after it closes. RunFirstRun
 * takes the password, asks whether to forget the stored passwords, and only then calls FirstRun
 * with the complete request.
 */
#include "editor/TestDialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <filesystem>

#include "editing/FirstRun.h"
#include "editor/DialogTexts.h"
#include "editor/FirstRunFormUnit.h"
#include "editor/PropertiesFormUnit.h"
#include "qtsupport/QtText.h"
#include "settings/PassKeeperUnit.h"

namespace orv {

TPropertiesResult RunProperties(QWidget* parent, const std::string& testFile, TZipTest& test,
                                TPassesKeeper& keeper, bool showSettings) {
  TfProperties dialog(test, keeper, parent);
  dialog.Load(testFile, showSettings);
  TPropertiesResult result;
  result.Applied = dialog.Exec();
  // The name and title are read even when nothing was applied, so the caller always gets the
  // current values.
  result.FileName = dialog.Model().FullFileName();
  result.Title = dialog.Model().Title();
  // A changed password reaches the file before the Editor ends.
  if (result.Applied && !keeper.Save()) QApplication::beep();
  return result;
}

bool RunFirstRun(QWidget* parent, const std::string& optionsFile,
                 const TDesktopEntriesWriter& writeDesktopEntries) {
  TfFirstRun window(parent);
  // Whatever way the window closes, the run continues with the password it holds.
  window.exec();

  TFirstRunRequest request;
  // The suite folder is the folder of the options file; for example /s/suite/opt.ini gives
  // /s/suite.
  request.SuiteFolder = std::filesystem::path(optionsFile).parent_path().string();
  request.AdminPassword = window.Password();
  request.WriteDesktopEntries = writeDesktopEntries;
  // The box appears only when the keeper holds passwords; the %d in the text is replaced by their
  // count, for example 3.
  if (const int count = KeeperPasswordCount(request.SuiteFolder); count > 0) {
    const QString question =
        ToQt(dialogtexts::kForgetPasswords).replace(QStringLiteral("%d"), QString::number(count));
    QMessageBox box(QMessageBox::Question, ToQt(dialogtexts::kAttentionCaption), question,
                    QMessageBox::NoButton, parent);
    QPushButton* forget = box.addButton(ToQt(dialogtexts::kYes), QMessageBox::YesRole);
    QPushButton* keep = box.addButton(ToQt(dialogtexts::kNo), QMessageBox::NoRole);
    forget->setObjectName(QStringLiteral("btnForget"));
    keep->setObjectName(QStringLiteral("btnKeep"));
    // Enter and Esc both choose Keep, so ForgetPasswords is true only when the Forget button is
    // clicked.
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    request.ForgetPasswords = box.clickedButton() == forget;
  }
  const TFirstRunResult result = FirstRun(request);
  if (!result.Ok) {
    QMessageBox::critical(
        parent, ToQt(dialogtexts::kErrorCaption),
        ToQt(dialogtexts::kFirstRunFailed)
            .replace(QStringLiteral("%s"), QString::fromStdString(request.SuiteFolder)));
    return false;
  }
  // The warning is shown only when a writer was given and it did not write the desktop entries.
  if (writeDesktopEntries && !result.DesktopWritten)
    QMessageBox::warning(parent, ToQt(dialogtexts::kAttentionCaption),
                         ToQt(dialogtexts::kDesktopFailed));
  return true;
}

}  // namespace orv
