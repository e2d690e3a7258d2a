#include "qtsupport/QtLocale.h"

#include "qtsupport/QtText.h"

namespace orv {

namespace {

// The strftime conversion of a run of one Qt format letter.
std::string FieldFor(QChar letter, qsizetype count) {
  switch (letter.unicode()) {
    case 'd': return count >= 4 ? "%A" : count == 3 ? "%a" : "%d";
    case 'M': return count >= 4 ? "%B" : count == 3 ? "%b" : "%m";
    case 'y': return count >= 4 ? "%Y" : "%y";
    case 'H': return "%H";
    case 'h': return "%I";
    case 'm': return "%M";
    case 's': return "%S";
    case 'z': return "";  // milliseconds have no strftime field
    case 'A':
    case 'a': return "%p";
    case 't': return "";  // the core's time formats carry no time zone
    default:
      return std::string(static_cast<std::size_t>(count), static_cast<char>(letter.toLatin1()));
  }
}

}  // namespace

std::string QtFormatToStrftime(const QString& format) {
  std::string out;
  // Where the text stood after the last kept field or literal, and whether a
  // field was dropped after it.
  std::size_t keptLength = 0;
  bool droppedAtEnd = false;
  const bool twelveHour = format.contains(QLatin1Char('a'), Qt::CaseInsensitive);
  for (qsizetype i = 0; i < format.size();) {
    const QChar c = format[i];
    if (c == QLatin1Char('\'')) {
      // Quoted literal; '' inside or alone stands for one quote.
      qsizetype j = i + 1;
      if (j < format.size() && format[j] == QLatin1Char('\'')) {
        out += '\'';
        i = j + 1;
        continue;
      }
      QString literal;
      while (j < format.size()) {
        if (format[j] == QLatin1Char('\'')) {
          if (j + 1 < format.size() && format[j + 1] == QLatin1Char('\'')) {
            literal += QLatin1Char('\'');
            j += 2;
            continue;
          }
          break;
        }
        literal += format[j++];
      }
      for (char b : FromQt(literal)) {
        if (b == '%') out += '%';
        out += b;
      }
      keptLength = out.size();
      droppedAtEnd = false;
      i = j + 1;
      continue;
    }
    if (c == QLatin1Char('%')) {
      out += "%%";
      keptLength = out.size();
      droppedAtEnd = false;
      ++i;
      continue;
    }
    if (QStringLiteral("dMyHhmszAat").contains(c)) {
      qsizetype n = 1;
      while (i + n < format.size() && format[i + n] == c) ++n;
      std::string field = FieldFor(c, n);
      if (c == QLatin1Char('H') || (c == QLatin1Char('h') && !twelveHour)) field = "%H";
      out += field;
      if (field.empty()) {
        droppedAtEnd = true;
      } else {
        keptLength = out.size();
        droppedAtEnd = false;
      }
      i += n;
      // "AP"/"ap" is one marker: swallow its 'P'/'p'.
      if ((c == QLatin1Char('A') || c == QLatin1Char('a')) && i < format.size() &&
          (format[i] == QLatin1Char('P') || format[i] == QLatin1Char('p')))
        ++i;
      continue;
    }
    out += FromQt(QString(c));
    if (c != u' ' && c != u'.' && c != u',') {
      keptLength = out.size();
      droppedAtEnd = false;
    }
    ++i;
  }
  // A dropped trailing field (zone, milliseconds) leaves its separator behind.
  if (droppedAtEnd) {
    while (out.size() > keptLength && (out.back() == ' ' || out.back() == '.' || out.back() == ','))
      out.pop_back();
  }
  return out;
}

LocaleFormats LocaleFormatsFrom(const QLocale& locale) {
  LocaleFormats formats;
  const std::string sep = FromQt(locale.decimalPoint());
  formats.DecimalSeparator = sep.size() == 1 ? sep[0] : '.';
  formats.ShortDateFormat = QtFormatToStrftime(locale.dateFormat(QLocale::ShortFormat));
  formats.LongTimeFormat = QtFormatToStrftime(locale.timeFormat(QLocale::LongFormat));
  return formats;
}

void ApplyQtLocale() {
  SetLocale(LocaleFormatsFrom(QLocale::system()));
}

}  // namespace orv
