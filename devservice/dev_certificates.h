#pragma once

#include <QSslConfiguration>
#include <QString>
#include <optional>

namespace kivo::dev {

// A throw-away certificate authority and a loopback server certificate signed by it, made
// with openssl in `folder` unless they are there already: ca.pem (what clients trust),
// server.pem and server.key.
std::optional<QSslConfiguration> devTls(const QString& folder, QString* error);

}  // namespace kivo::dev
