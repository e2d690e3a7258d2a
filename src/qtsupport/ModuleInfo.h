#pragma once
// Who made the suite, and which files of a folder belong to it.
//
// Every program and library of the suite carries a stamp (the maker's name
// and the version) in its file; the about box lists the files of the
// program's folder that carry the stamp of this maker, as a version resource
// would be read on other systems.

#include <QString>
#include <vector>

namespace orv {

QString SuiteVersion();   // the build's version, "0.1.0"
QString MakerName();      // the maker's name the stamp carries
QString MakerHomePage();  // an http(s) address
QString MakerSupportEmail();

struct TModuleInfo {
  QString FileName;  // bare name
  QString Version;
  bool IsLibrary = false;  // shared libraries are listed without an icon
};

// The stamped files of the folder, sorted by name. Only regular files up to
// 256 MiB are read; unreadable files are passed over.
std::vector<TModuleInfo> FindSuiteModules(const QString& folder);

// The stamped version of one file's bytes for `maker`, or an empty string.
QString StampedVersion(const QByteArray& bytes, const QString& maker);

}  // namespace orv
