/*
 * Builds the text for an unreachable service and posts the device's registration from the shared
 * core.
 */
#include "engine/engine_core.h"

#include "api/service_target.h"

namespace kivo {

QString unreachableMessage() {
  return QStringLiteral("Could not reach ") + serviceTarget().host + QLatin1Char('.');
}

QCoro::Task<std::optional<ApiAnswer>> registerDevice(EngineCore& core, QString pubkey) {
  // Without an account number the field is sent empty, not left out.
  const ApiObject registration{
      {QStringLiteral("number"), core.state.account().number.value_or(QString())},
      {QStringLiteral("pubkey"), pubkey}};
  co_return co_await core.api->post(QStringLiteral("/api/v1/device"), registration);
}

}  // namespace kivo
