#pragma once

#include "api/service_api.h"
#include "engine/engine.h"

namespace kivo {

// The design preview: plays the phases on timers and changes nothing on the PC.
class PreviewEngine : public Engine {
  Q_OBJECT

 public:
  // The number the preview hands out.
  static constexpr char previewNumber[] = "518204736195042";

  PreviewEngine();

  QCoro::Task<> connect() override;
  QCoro::Task<> disconnect() override;
  void select(const Place& place) override;
  QCoro::Task<> locate() override;
  QCoro::Task<ErrorText> makeNumber() override;
  QCoro::Task<ErrorText> useNumber(QString text) override;
  QCoro::Task<> forgetNumber() override;
  QCoro::Task<> refreshAccount() override;
  QCoro::Task<CheckoutResult> checkout(QString cycle) override;
  QCoro::Task<ErrorText> setRenewal(bool on) override;
  QCoro::Task<> setConnectOnOpen(bool on) override;
  QCoro::Task<> setStartWithWindows(bool on) override;

 private:
  void _setNumber(std::optional<QString> number, bool fresh);

  HttpsServiceApi _api;
};

}  // namespace kivo
