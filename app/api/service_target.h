#pragma once

#include <QList>
#include <QProcessEnvironment>
#include <QSslCertificate>
#include <QString>

namespace kivo {

// Where the service API is reached, and whom to trust for it besides the system's authorities.
struct ServiceTarget {
  QString host;  // a host name, or host:port
  QList<QSslCertificate> extraAuthorities;
};

// The build's service host. Development builds let KIVO_SERVICE_HOST (host:port) and
// KIVO_SERVICE_CA (a PEM file) point the client at a local service; release builds never do,
// since a setting that redirects the service is a way in for an attacker.
ServiceTarget serviceTarget();

// The same decision, from the given environment.
ServiceTarget serviceTarget(const QProcessEnvironment& environment, bool honourOverrides);

}  // namespace kivo
