#include "support/dev_service.h"

#include <qcoro/qcorotask.h>
#include <QDir>

#include "api/service_api.h"

namespace kivo::test {

DevService::DevService(const QStringList& arguments) {
  _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  _process.start(QStringLiteral(KIVO_DEVSERVICE),
                 QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                             QStringLiteral("--tls-dir"), _folder.filePath(QStringLiteral("tls"))} +
                     arguments);
  // The service prints one line once it listens; making the certificates comes first.
  QByteArray line;
  while (!line.endsWith('\n') && _process.waitForReadyRead(30000)) line += _process.readLine();
  const qsizetype colon = line.lastIndexOf(':');
  if (colon < 0) return;
  _port = line.mid(colon + 1).trimmed().toUShort();
  qputenv("KIVO_SERVICE_HOST", QStringLiteral("127.0.0.1:%1").arg(_port).toUtf8());
  qputenv("KIVO_SERVICE_CA", caFile().toUtf8());
}

DevService::~DevService() {
  qunsetenv("KIVO_SERVICE_HOST");
  qunsetenv("KIVO_SERVICE_CA");
  _process.terminate();
  if (!_process.waitForFinished(5000)) _process.kill();
  _process.waitForFinished();
}

QString DevService::caFile() const {
  return _folder.filePath(QStringLiteral("tls/ca.pem"));
}

void DevService::next(const ApiObject& order) {
  call(QStringLiteral("POST"), QStringLiteral("/_control/next"), order);
}

void DevService::configure(const ApiObject& changes) {
  call(QStringLiteral("POST"), QStringLiteral("/_control/config"), changes);
}

std::optional<ApiObject> DevService::lastRequest() {
  return call(QStringLiteral("GET"), QStringLiteral("/_control/last"));
}

std::optional<ApiObject> call(const QString& method, const QString& path,
                              std::optional<ApiObject> body) {
  return QCoro::waitFor(apiCall(method, path, std::move(body)));
}

}  // namespace kivo::test
