#pragma once

#include <QString>
#include <QStringList>

namespace kivo::dev {

// What the stand-in service reports about the world outside it; the command line sets it and
// the control surface changes it while running.
struct ServiceConfig {
  QString baseUrl;  // this service's own address, for payment pages
  QString ip;       // reported by /api/me instead of the caller's address when set
  QString country = QStringLiteral("DE");
  QString city = QStringLiteral("Berlin");
  QString endpoint = QStringLiteral("203.0.113.10:51820");
  QString serverPubkey;
  QString exit4 = QStringLiteral("203.0.113.10");
  QString exit6 = QStringLiteral("2001:db8::10");
  // The WireGuard exit's control socket (the network lab): keys handed out are admitted there,
  // and Pro places use the same exit and its real key.
  QString exitControl;
  QStringList downPlaces;  // "CC-City" of Pro places whose server does not answer
  bool checkoutClosed = false;
};

}  // namespace kivo::dev
