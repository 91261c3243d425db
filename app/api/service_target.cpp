/*
 * Starts from the build's host with no extra authorities; where overrides are honoured, each of
 * two environment variables, if not empty, replaces its own part of the target and leaves the
 * other alone.
 */
#include "api/service_target.h"

#include "build_settings.h"

namespace kivo {

ServiceTarget serviceTarget() {
  return serviceTarget(QProcessEnvironment::systemEnvironment(), build::devOverrides);
}

ServiceTarget serviceTarget(const QProcessEnvironment& environment, bool honourOverrides) {
  ServiceTarget target{QString::fromUtf8(build::serviceHost), {}};
  if (!honourOverrides) return target;
  const QString host = environment.value(QStringLiteral("KIVO_SERVICE_HOST"));
  if (!host.isEmpty()) target.host = host;
  const QString authority = environment.value(QStringLiteral("KIVO_SERVICE_CA"));
  if (!authority.isEmpty()) target.extraAuthorities = QSslCertificate::fromPath(authority);
  return target;
}

}  // namespace kivo
