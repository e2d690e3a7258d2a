#pragma once
// Texts across the edge between the core (Windows-1251 bytes) and Qt (UTF-16).

#include <QString>
#include <string>
#include <string_view>

namespace orv {

// Windows-1251 bytes -> QString. Every byte has a character.
QString ToQt(std::string_view cp1251);
// QString -> Windows-1251 bytes; a character the code page lacks becomes '?'.
std::string FromQt(const QString& text);

}  // namespace orv
