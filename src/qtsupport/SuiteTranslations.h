#pragma once
// Qt's own texts in Russian: the standard buttons ("Отмена"), the context
// menus of text fields, Qt's dialogs. The suite speaks Russian whatever the
// user's locale, so Qt's Russian catalogue is installed for the application.

class QCoreApplication;

namespace orv {

// Loads Qt's Russian catalogue (qtbase_ru from Qt's translations folder)
// into the application; false when it is not installed (the Debian package
// qt6-translations-l10n ships it), and Qt's texts then stay English.
bool InstallSuiteTranslations(QCoreApplication& app);

}  // namespace orv
