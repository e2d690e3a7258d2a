#pragma once
// Small workbooks made to take memory or time out of all proportion to their
// size, and ordinary ones to set beside them: the readers' tests, the import
// memory benchmark and the fuzz seed corpus are made from these. Header-only
// (zlib for the packed parts), so that the benchmark and tests share it.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv::test::crafted {

inline void Put16(std::string& b, unsigned v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

struct ZipPart {
  std::string Name, Data;
};

// A ZIP package with standard signatures, every part deflated at level 9.
inline std::string ZipPackage(const std::vector<ZipPart>& parts) {
  std::string out, directory;
  for (const ZipPart& p : parts) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string packed(deflateBound(&z, static_cast<uLong>(p.Data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p.Data.data()));
    z.avail_in = static_cast<uInt>(p.Data.size());
    z.next_out = reinterpret_cast<Bytef*>(packed.data());
    z.avail_out = static_cast<uInt>(packed.size());
    deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(p.Data.data()), static_cast<uInt>(p.Data.size())));
    const auto offset = static_cast<std::uint32_t>(out.size());
    const auto common = [&](std::string& b) {
      Put16(b, 20);
      Put16(b, 0);
      Put16(b, 8);
      Put32(b, 0);
      Put32(b, crc);
      Put32(b, static_cast<std::uint32_t>(packed.size()));
      Put32(b, static_cast<std::uint32_t>(p.Data.size()));
      Put16(b, static_cast<unsigned>(p.Name.size()));
      Put16(b, 0);
    };
    Put32(out, 0x04034B50);
    common(out);
    out += p.Name + packed;
    Put32(directory, 0x02014B50);
    Put16(directory, 20);
    common(directory);
    Put16(directory, 0);
    Put16(directory, 0);
    Put16(directory, 0);
    Put32(directory, 0);
    Put32(directory, offset);
    directory += p.Name;
  }
  const auto at = static_cast<std::uint32_t>(out.size());
  out += directory;
  Put32(out, 0x06054B50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<unsigned>(parts.size()));
  Put16(out, static_cast<unsigned>(parts.size()));
  Put32(out, static_cast<std::uint32_t>(directory.size()));
  Put32(out, at);
  Put16(out, 0);
  return out;
}

inline constexpr std::string_view kMainNs =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr std::string_view kRelNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// An .xlsx whose first sheet's data is `sheetData` (the inside of
// <sheetData>) and whose shared strings are `strings` (<si> items; none
// when empty).
inline std::string Xlsx(const std::string& sheetData, const std::string& strings = {}) {
  const std::string rels = "http://schemas.openxmlformats.org/package/2006/relationships";
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  std::vector<ZipPart> parts = {
      {"_rels/.rels", head + "<Relationships xmlns=\"" + rels +
                          "\"><Relationship Id=\"rId1\" Type=\"" + std::string(kRelNs) +
                          "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml", head + "<workbook xmlns=\"" + std::string(kMainNs) + "\" xmlns:r=\"" +
                              std::string(kRelNs) +
                              "\"><sheets><sheet name=\"1\" sheetId=\"1\" r:id=\"rId1\"/>"
                              "</sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       head + "<Relationships xmlns=\"" + rels + "\"><Relationship Id=\"rId1\" Type=\"" +
           std::string(kRelNs) +
           "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
           std::string(kRelNs) + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml", head + "<worksheet xmlns=\"" + std::string(kMainNs) +
                                       "\"><sheetData>" + sheetData + "</sheetData></worksheet>"},
  };
  if (!strings.empty())
    parts.push_back({"xl/sharedStrings.xml",
                     head + "<sst xmlns=\"" + std::string(kMainNs) + "\">" + strings + "</sst>"});
  return ZipPackage(parts);
}

// Rows 8 .. 8 + rows - 1 alternate "+" and "-" in column A (inline) and
// show shared string 0 in column B: one string of `chars` letters that every
// row refers to.
inline std::string SharedStringBomb(std::size_t chars, int rows) {
  std::string data;
  for (int r = 8; r < 8 + rows; ++r) {
    const std::string n = std::to_string(r);
    data += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>" +
            (r % 2 == 0 ? "+" : "-") + "</t></is></c><c r=\"B" + n +
            "\" t=\"s\"><v>0</v></c></row>";
  }
  return Xlsx(data, "<si><t>" + std::string(chars, 'x') + "</t></si>");
}

// A sheet whose data holds `depth` nested elements.
inline std::string DeepNesting(std::size_t depth) {
  std::string data;
  data.reserve(depth * 7);
  for (std::size_t i = 0; i < depth; ++i) data += "<x>";
  for (std::size_t i = 0; i < depth; ++i) data += "</x>";
  return Xlsx(data);
}

// An ordinary sheet of `questions` questions with four answers each, texts
// of their own (shared strings, as spreadsheet programs write them).
inline std::string OrdinaryXlsx(int questions) {
  std::string data, strings;
  int next = 0, row = 8;
  const auto text = [&](const std::string& t) {
    strings += "<si><t>" + t + "</t></si>";
    return std::to_string(next++);
  };
  for (int q = 0; q < questions; ++q) {
    std::string n = std::to_string(row++);
    data +=
        "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + text("+") + "</v></c><c r=\"B" +
        n + "\" t=\"s\"><v>" +
        text("Question " + std::to_string(q) + " about item " + std::to_string(q * 7919 % 10007)) +
        "</v></c><c r=\"E" + n + "\"><v>5</v></c></row>";
    for (int a = 0; a < 4; ++a) {
      n = std::to_string(row++);
      data += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + text("-") +
              "</v></c><c r=\"B" + n + "\" t=\"s\"><v>" +
              text("Answer " + std::to_string(a) + " to " + std::to_string(q * 31 % 977)) +
              "</v></c><c r=\"E" + n + "\"><v>" + (a == 0 ? "10" : "0") + "</v></c></row>";
    }
  }
  return Xlsx(data, strings);
}

// A compound file (.xls) of about `bytes` bytes in 4096-byte sectors whose
// DIFAT chain runs through every sector, each naming sectors 0 to 1022 as
// FAT sectors again: a reader that takes the chain as it stands builds a FAT
// of a thousand entries for each id, gigabytes from a few megabytes.
inline std::string DifatChainXls(std::size_t bytes) {
  constexpr std::size_t kSector = 4096;
  const std::size_t sectors = std::max<std::size_t>(bytes / kSector, 2) - 1;
  std::string b(kSector * (sectors + 1), '\0');
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      b[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  const std::string_view magic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  b.replace(0, 8, magic);
  put32(24, 0x0003003E);            // minor version, major version 3... (4 for 4096)
  b[26] = 4;                        // major version 4
  b[28] = static_cast<char>(0xFE);  // byte order
  b[29] = static_cast<char>(0xFF);
  b[30] = 12;                                      // sector shift: 4096
  b[32] = 6;                                       // mini sector shift
  put32(44, static_cast<std::uint32_t>(sectors));  // FAT sectors
  put32(48, 0xFFFFFFFE);                           // directory: none
  put32(56, 4096);                                 // mini stream cutoff
  put32(60, 0xFFFFFFFE);
  put32(68, 0);  // the DIFAT chain starts at sector 0
  put32(72, static_cast<std::uint32_t>(sectors));
  for (std::size_t i = 0; i < 109; ++i) put32(76 + 4 * i, 0xFFFFFFFF);
  for (std::size_t s = 0; s < sectors; ++s) {
    const std::size_t at = kSector * (s + 1);
    for (std::size_t i = 0; i + 1 < kSector / 4; ++i)
      put32(at + 4 * i, static_cast<std::uint32_t>(i % sectors));
    put32(at + kSector - 4, s + 1 < sectors ? static_cast<std::uint32_t>(s + 1) : 0xFFFFFFFE);
  }
  return b;
}

}  // namespace orv::test::crafted
