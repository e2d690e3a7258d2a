#pragma once
// The core's locale seam filled from Qt's idea of the user's locale.

#include <QLocale>
#include <QString>
#include <string>

#include "model/UtilsUnit.h"

namespace orv {

// A Qt date/time format ("dd.MM.yyyy", "HH:mm:ss", "h:mm AP") as a strftime
// format. Quoted literal text is kept, '%' doubled; single-letter day, month
// and hour fields get their two-digit forms, since strftime has no portable
// unpadded ones.
std::string QtFormatToStrftime(const QString& format);

// The decimal separator and the short date and long time formats of a locale.
LocaleFormats LocaleFormatsFrom(const QLocale& locale);

// Installs the formats of the system's locale as the core's (SetLocale).
void ApplyQtLocale();

}  // namespace orv
