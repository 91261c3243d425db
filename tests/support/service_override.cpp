/*
 * Sets or removes two environment variables of this process. A build without development overrides
 * sets neither and returns false, so callers must check the result before they count on the local
 * service.
 */
#include "support/service_override.h"

#include "build_settings.h"

namespace kivo::test {

bool pointClientAt(quint16 port, const QString& caFile) {
  if (!build::devOverrides) {
    qWarning(
        "This build ignores KIVO_SERVICE_HOST: configure it with -DKIVO_DEV_OVERRIDES=ON "
        "(scripts/build does).");
    return false;
  }
  qputenv("KIVO_SERVICE_HOST", QStringLiteral("127.0.0.1:%1").arg(port).toUtf8());
  qputenv("KIVO_SERVICE_CA", caFile.toUtf8());
  return true;
}

void releaseClient() {
  qunsetenv("KIVO_SERVICE_HOST");
  qunsetenv("KIVO_SERVICE_CA");
}

}  // namespace kivo::test
