#pragma once

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "api/api_object.h"
#include "api/api_timeouts.h"
#include "model/seen.h"

namespace kivo {

// One answer of the service: its HTTP status and its body's members in order.
struct ApiAnswer {
  int status = 0;
  ApiObject body;

  bool ok() const { return status == 200; }
  QJsonValue value(QStringView member) const { return body.value(member); }
};

// One request to the service API over a connection of its own. `method` is "GET" or "POST",
// `path` begins with "/". An answer for every status; none when no usable answer came (no
// connection, a time-out, an answer that breaks HTTP or a bound, a body that is not a JSON
// object in UTF-8).
QCoro::Task<std::optional<ApiAnswer>> apiCall(QString method, QString path,
                                              std::optional<ApiObject> body = std::nullopt,
                                              ApiTimeouts timeouts = {});

// Starts loading what calls need (the HTTPS library, on a thread of its own), so that a call
// made soon after need not wait for it.
void prepareApiCalls();

// Where the engine sends its requests: the service over HTTPS, or answers a test recorded.
class ServiceApi {
 public:
  virtual ~ServiceApi() = default;
  virtual QCoro::Task<std::optional<ApiAnswer>> call(QString method, QString path,
                                                     std::optional<ApiObject> body) = 0;

  QCoro::Task<std::optional<ApiAnswer>> get(QString path);
  QCoro::Task<std::optional<ApiAnswer>> post(QString path, std::optional<ApiObject> body = {});
};

// The service itself, through `apiCall`.
class HttpsServiceApi : public ServiceApi {
 public:
  QCoro::Task<std::optional<ApiAnswer>> call(QString method, QString path,
                                             std::optional<ApiObject> body) override;
};

// Asks the service what it sees of the PC; none when it gave no usable answer.
QCoro::Task<std::optional<Seen>> readSeen(ServiceApi& api);

}  // namespace kivo
