/*
 * Supplies the build's maker and version strings and finds the files of a folder that carry this
 * maker's stamp. FindSuiteModules reads each regular, readable file of acceptable size,
 * memory-mapped where possible. It hands the bytes to StampedVersion, which scans for the stamp
 * prefix followed by the maker name, a separator byte, the version and a NUL.
 */
#include "qtsupport/ModuleInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <string_view>

namespace orv {

namespace {

// The prefix of the stamp every module carries (cmake/ModuleStamp.cpp.in).
constexpr std::string_view kStampPrefix = "ORVNET-MODULE\x1f";

// Files of zero size or larger than this 256 MiB cap are passed over before they are opened.
constexpr qint64 kMaxModuleSize = 256LL * 1024 * 1024;

}  // namespace

QString SuiteVersion() {
  return QStringLiteral(ORV_VERSION);
}
QString MakerName() {
  return QStringLiteral(ORV_MAKER);
}
QString MakerHomePage() {
  return QStringLiteral(ORV_HOME_PAGE);
}
QString MakerSupportEmail() {
  return QStringLiteral(ORV_SUPPORT_EMAIL);
}

QString StampedVersion(const QByteArray& bytes, const QString& maker) {
  const std::string_view data(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  const QByteArray makerBytes = maker.toUtf8();
  const std::string_view want(makerBytes.constData(), static_cast<std::size_t>(makerBytes.size()));
  // Each occurrence of the prefix is tried in turn, so a stray copy of the prefix earlier in the
  // file does not hide a real stamp later on.
  for (std::size_t at = data.find(kStampPrefix); at != std::string_view::npos;
       at = data.find(kStampPrefix, at + 1)) {
    const std::size_t start = at + kStampPrefix.size();
    const std::size_t sep = data.find('\x1f', start);
    const std::size_t end = data.find('\0', start);
    // A candidate is skipped when it lacks either the separator or the NUL, or when the NUL comes
    // first; for example, prefix, maker, separator, "1.2", NUL yields "1.2".
    if (sep == std::string_view::npos || end == std::string_view::npos || sep > end) continue;
    if (data.substr(start, sep - start) != want) continue;
    const std::string_view version = data.substr(sep + 1, end - sep - 1);
    // A version is short and printable; anything else is not a stamp.
    if (version.empty() || version.size() > 32 ||
        !std::all_of(version.begin(), version.end(), [](char c) { return c > ' ' && c < 0x7f; }))
      continue;
    return QString::fromLatin1(version.data(), static_cast<qsizetype>(version.size()));
  }
  return {};
}

std::vector<TModuleInfo> FindSuiteModules(const QString& folder) {
  std::vector<TModuleInfo> modules;
  const QFileInfoList entries =
      QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Readable, QDir::Name);
  for (const QFileInfo& info : entries) {
    if (info.size() <= 0 || info.size() > kMaxModuleSize) continue;
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly)) continue;
    uchar* mapped = file.map(0, file.size());
    // These bytes borrow the mapping, which stays valid only while file is open, so they must not
    // be kept past this iteration.
    const QByteArray bytes = mapped ? QByteArray::fromRawData(reinterpret_cast<const char*>(mapped),
                                                              static_cast<qsizetype>(file.size()))
                                    : file.readAll();
    const QString version = StampedVersion(bytes, MakerName());
    if (version.isEmpty()) continue;
    const QString name = info.fileName();
    modules.push_back(
        {name, version,
         name.endsWith(QStringLiteral(".so")) || name.contains(QStringLiteral(".so."))});
  }
  return modules;
}

}  // namespace orv
