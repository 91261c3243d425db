/*
 * Writes the body under a `#!/bin/sh` line and makes the file executable for its owner alone; a
 * path that cannot be opened gives an empty string.
 */
#include "support/fake_program.h"

#include <QFile>

namespace kivo::test {

QString writeScript(const QString& dir, const QString& name, const QString& body) {
  const QString path = dir + QLatin1Char('/') + name;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
  file.write("#!/bin/sh\n" + body.toUtf8() + "\n");
  file.close();
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return path;
}

}  // namespace kivo::test
