#include "qtsupport/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <string>

#include "qtsupport/QtText.h"

namespace orv {

QString TSingleInstance::LockFilePath(std::string_view name) {
  // RuntimeLocation is $XDG_RUNTIME_DIR, or a private folder Qt makes for the
  // user (mode 0700) when the session has none.
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  QString file = ToQt(name);
  file.replace(QLatin1Char('/'), QLatin1Char('_'));
  file.replace(QChar(0), QLatin1Char('_'));
  if (file.isEmpty() || file.startsWith(QLatin1Char('.'))) file.prepend(QLatin1Char('_'));
  return QDir(folder).filePath(file + QStringLiteral(".lock"));
}

TSingleInstance::TSingleInstance(std::string_view name) {
  const QByteArray path = QFile::encodeName(LockFilePath(name));
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
  // The holder's process id, for a person who wonders who holds the lock.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd_, 0) == 0) {
    [[maybe_unused]] const ssize_t written = ::write(fd_, pid.data(), pid.size());
  }
}

TSingleInstance::~TSingleInstance() {
  // The file stays: removing it would let a second process lock a fresh file
  // while a third still holds the old one.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace orv
