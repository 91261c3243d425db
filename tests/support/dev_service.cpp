/*
 * Starts the service process, learns its port from its output and points the client at it until
 * destruction. The control methods and the account helper share one blocking request function, so
 * they reach whatever service the client points at. A failed start leaves the port at 0.
 */
#include "support/dev_service.h"

#include <qcoro/qcorotask.h>
#include <QDir>
#include <QUrl>

#include "api/service_api.h"
#include "support/service_override.h"

namespace kivo::test {

using namespace Qt::StringLiterals;

DevService::DevService(const QStringList& arguments) {
  _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  _process.start(QStringLiteral(KIVO_DEVSERVICE),
                 QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                             QStringLiteral("--tls-dir"), _folder.filePath(QStringLiteral("tls"))} +
                     arguments);
  // The service prints one line once it listens; making the certificates comes first.
  QByteArray line;
  while (!line.endsWith('\n') && _process.waitForReadyRead(30000)) line += _process.readLine();
  // The port follows the last colon: a line ending in ":8443" gives 8443 once the newline is
  // trimmed.
  const qsizetype colon = line.lastIndexOf(':');
  if (colon < 0) return;
  const quint16 port = line.mid(colon + 1).trimmed().toUShort();
  // Set only when the client was pointed there too, so started() covers both.
  if (pointClientAt(port, caFile())) _port = port;
}

DevService::~DevService() {
  releaseClient();
  _process.terminate();
  // A process that ignores the request for five seconds is killed; the last wait lets it end
  // before QProcess is destroyed.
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
  const std::optional<ApiAnswer> answer =
      call(QStringLiteral("GET"), QStringLiteral("/_control/last"));
  if (!answer) return std::nullopt;
  return answer->body;
}

std::optional<ApiAnswer> call(const QString& method, const QString& path,
                              std::optional<ApiObject> body) {
  return QCoro::waitFor(apiCall(method, path, std::move(body)));
}

QString makeServiceAccount(bool pro) {
  const QString number = call(u"POST"_s, u"/api/v1/account"_s)->value(u"number").toString();
  if (pro) {
    const QString url = call(u"POST"_s, u"/api/v1/checkout"_s,
                             ApiObject{{u"number"_s, number}, {u"cycle"_s, u"monthly"_s}})
                            ->value(u"url")
                            .toString();
    // Passes on only the path; a host or query in the URL is dropped.
    call(u"POST"_s, QUrl(url).path());
  }
  return number;
}

}  // namespace kivo::test
