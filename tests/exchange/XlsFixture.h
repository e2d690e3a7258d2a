#pragma once
// The smallest legacy .xls the spreadsheet form's tests need: a compound
// file holding one "Workbook" stream of BIFF8 records (globals with the
// shared strings and one sheet, then the sheet's cells). The stream is padded
// to 4096 bytes so that it lives in regular sectors, not the mini stream.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orv::test {

struct XlsCell {
  int Row = 0, Column = 0;                       // from 0
  std::variant<std::string, int, double> Value;  // UTF-8 text, RK integer, NUMBER
};

namespace xls {

inline void U16(std::string& b, unsigned v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}
inline void U32(std::string& b, std::uint32_t v) {
  U16(b, v & 0xFFFF);
  U16(b, v >> 16);
}
inline std::string Record(unsigned type, const std::string& payload) {
  std::string r;
  U16(r, type);
  U16(r, static_cast<unsigned>(payload.size()));
  return r + payload;
}
// UTF-8 (at most three bytes a character) as UTF-16LE code units.
inline std::vector<unsigned> Utf16(std::string_view s) {
  std::vector<unsigned> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(c);
      i += 1;
    } else if (c < 0xE0) {
      out.push_back(((c & 0x1F) << 6) | (s[i + 1] & 0x3F));
      i += 2;
    } else {
      out.push_back(((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F));
      i += 3;
    }
  }
  return out;
}
inline std::string Bof(unsigned kind) {
  std::string p;
  U16(p, 0x0600);
  U16(p, kind);
  U16(p, 0x0DBB);
  U16(p, 0x07CC);
  U32(p, 0x000100C9);
  U32(p, 0x00000206);
  return Record(0x0809, p);
}

}  // namespace xls

inline std::string XlsWorkbook(const std::vector<XlsCell>& cells) {
  using namespace xls;
  std::vector<std::string> strings;
  std::string sst;
  int rows = 0, columns = 0;
  std::string sheetCells;
  for (const XlsCell& c : cells) {
    rows = std::max(rows, c.Row + 1);
    columns = std::max(columns, c.Column + 1);
    std::string p;
    U16(p, static_cast<unsigned>(c.Row));
    U16(p, static_cast<unsigned>(c.Column));
    U16(p, 15);  // the first cell format
    if (const auto* text = std::get_if<std::string>(&c.Value)) {
      U32(p, static_cast<std::uint32_t>(strings.size()));
      strings.push_back(*text);
      sheetCells += Record(0x00FD, p);  // LABELSST
    } else if (const auto* whole = std::get_if<int>(&c.Value)) {
      U32(p, (static_cast<std::uint32_t>(*whole) << 2) | 0x02);
      sheetCells += Record(0x027E, p);  // RK, an integer
    } else {
      const double v = std::get<double>(c.Value);
      char bytes[8];
      std::memcpy(bytes, &v, 8);
      p.append(bytes, 8);
      sheetCells += Record(0x0203, p);  // NUMBER
    }
  }
  U32(sst, static_cast<std::uint32_t>(strings.size()));
  U32(sst, static_cast<std::uint32_t>(strings.size()));
  for (const std::string& s : strings) {
    const std::vector<unsigned> units = Utf16(s);
    U16(sst, static_cast<unsigned>(units.size()));
    sst += '\x01';  // UTF-16
    for (unsigned u : units) U16(sst, u);
  }

  std::string globals = Bof(0x0005);
  std::string codepage;
  U16(codepage, 1200);
  globals += Record(0x0042, codepage);
  for (int i = 0; i < 16; ++i) {  // 15 style formats, then one for cells
    std::string xf;
    U16(xf, 0);
    U16(xf, 0);
    U16(xf, i < 15 ? 0xFFF5 : 0x0001);
    xf.append(14, '\0');
    globals += Record(0x00E0, xf);
  }
  const std::vector<unsigned> name = Utf16("Лист1");
  std::string sheetEntry;
  U32(sheetEntry, 0);  // the sheet's offset, set below
  sheetEntry += '\0';  // visible
  sheetEntry += '\0';  // a worksheet
  sheetEntry += static_cast<char>(name.size());
  sheetEntry += '\x01';
  for (unsigned u : name) U16(sheetEntry, u);
  const std::size_t offsetAt = globals.size() + 4;
  globals += Record(0x0085, sheetEntry);
  globals += Record(0x00FC, sst);
  globals += Record(0x000A, "");
  std::string stream = globals;
  const auto sheetAt = static_cast<std::uint32_t>(stream.size());
  for (int i = 0; i < 4; ++i) stream[offsetAt + i] = static_cast<char>((sheetAt >> (8 * i)) & 0xFF);
  stream += Bof(0x0010);
  std::string dimension;
  U32(dimension, 0);
  U32(dimension, static_cast<std::uint32_t>(rows));
  U16(dimension, 0);
  U16(dimension, static_cast<unsigned>(columns));
  U16(dimension, 0);
  stream += Record(0x0200, dimension);
  stream += sheetCells;
  stream += Record(0x000A, "");
  const std::size_t streamSize = std::max<std::size_t>(stream.size(), 4096);
  stream.resize((streamSize + 511) / 512 * 512, '\0');
  const std::size_t sectors = stream.size() / 512;

  std::string file;
  file += std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  file.append(16, '\0');
  U16(file, 0x003E);
  U16(file, 0x0003);
  U16(file, 0xFFFE);
  U16(file, 9);
  U16(file, 6);
  file.append(6, '\0');
  U32(file, 0);           // directory sectors (version 3: 0)
  U32(file, 1);           // FAT sectors
  U32(file, 1);           // the directory's first sector
  U32(file, 0);           // transaction
  U32(file, 4096);        // mini stream cut-off
  U32(file, 0xFFFFFFFE);  // no mini FAT
  U32(file, 0);
  U32(file, 0xFFFFFFFE);  // no further DIFAT
  U32(file, 0);
  U32(file, 0);  // the FAT is sector 0
  for (int i = 1; i < 109; ++i) U32(file, 0xFFFFFFFF);

  std::string fat;
  U32(fat, 0xFFFFFFFD);  // sector 0: the FAT
  U32(fat, 0xFFFFFFFE);  // sector 1: the directory
  for (std::size_t i = 0; i < sectors; ++i)
    U32(fat, i + 1 < sectors ? static_cast<std::uint32_t>(i + 3) : 0xFFFFFFFE);
  while (fat.size() < 512) U32(fat, 0xFFFFFFFF);
  file += fat;

  const auto entry = [](std::string_view entryName, int type, std::uint32_t child,
                        std::uint32_t start, std::uint32_t size) {
    std::string e;
    const std::vector<unsigned> units = Utf16(entryName);
    for (unsigned u : units) U16(e, u);
    e.resize(64, '\0');
    U16(e, units.empty() ? 0 : static_cast<unsigned>((units.size() + 1) * 2));
    e += static_cast<char>(type);
    e += '\x01';  // black
    U32(e, 0xFFFFFFFF);
    U32(e, 0xFFFFFFFF);
    U32(e, child);
    e.append(16 + 4 + 16, '\0');
    U32(e, start);
    U32(e, size);
    U32(e, 0);
    return e;
  };
  file += entry("Root Entry", 5, 1, 0xFFFFFFFE, 0);
  file += entry("Workbook", 2, 0xFFFFFFFF, 2, static_cast<std::uint32_t>(streamSize));
  file += entry("", 0, 0xFFFFFFFF, 0, 0);
  file += entry("", 0, 0xFFFFFFFF, 0, 0);
  file += stream;
  return file;
}

}  // namespace orv::test
