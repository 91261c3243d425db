#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

#include "api/service_api.h"

namespace kivo::test {

// A real kivo-devservice process on a free loopback port, with its own test certificate
// authority, and the client pointed at it through the development override for as long as
// this object lives.
class DevService {
 public:
  explicit DevService(const QStringList& arguments = {});
  ~DevService();

  bool started() const { return _port != 0; }
  quint16 port() const { return _port; }
  QString caFile() const;
  QString folder() const { return _folder.path(); }

  // Lines up an answer for the next service request (see the service's control surface).
  void next(const ApiObject& order);
  // Changes what the service reports.
  void configure(const ApiObject& changes);
  // The last service request as it arrived: method, path, headers, body.
  std::optional<ApiObject> lastRequest();

 private:
  QTemporaryDir _folder;
  QProcess _process;
  quint16 _port = 0;
};

// Runs the event loop until `task` is done and gives its result.
std::optional<ApiAnswer> call(const QString& method, const QString& path,
                              std::optional<ApiObject> body = std::nullopt);

// An account the service knows; Pro ones are paid through the service's own payment page.
QString makeServiceAccount(bool pro);

}  // namespace kivo::test
