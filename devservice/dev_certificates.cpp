/*
 * Gives a TLS server configuration built from PEM files in a folder, running openssl first when
 * one of them is missing. make creates the authority, then a server key with its signing request,
 * then the signed certificate; each run uses files the earlier steps left in the folder. devTls
 * loads the server's pair from disk whether it was just made or already there. Failures leave a
 * message in *error and end the work at that point.
 */
#include "dev_certificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslKey>

namespace kivo::dev {

namespace {

bool openssl(const QString& folder, const QStringList& arguments, QString* error) {
  QProcess process;
  process.setWorkingDirectory(folder);
  // Error output joins the normal output, so the message below can quote it.
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QStringLiteral("openssl"), arguments);
  // Blocks the caller for up to 60 seconds. The wait also fails when openssl cannot be started,
  // and then there is no output to quote.
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    *error = QStringLiteral("openssl %1 failed: %2")
                 .arg(arguments.first(), QString::fromLocal8Bit(process.readAll()).trimmed());
    return false;
  }
  return true;
}

bool make(const QString& folder, QString* error) {
  // Shared by both keys: P-256, and -nodes leaves them unencrypted, so that openssl and Qt can
  // read them without a passphrase.
  const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
  // The names go in a file for the signing step, because openssl x509 -req does not by default
  // take extensions over from the request.
  QFile extensions(QDir(folder).filePath(QStringLiteral("server.ext")));
  if (!extensions.open(QIODevice::WriteOnly)) {
    *error = extensions.errorString();
    return false;
  }
  // The service host too, for clients that reach this service by its name (the network lab).
  extensions.write("subjectAltName=DNS:localhost,DNS:" KIVO_SERVICE_HOST_NAME
                   ",IP:127.0.0.1,IP:::1\n"
                   "basicConstraints=critical,CA:FALSE\n"
                   "keyUsage=critical,digitalSignature\n"
                   "extendedKeyUsage=serverAuth\n");
  // Flushes the text to disk before openssl reads it.
  extensions.close();
  // The order matters, and && stops at the first failure: signing needs ca.pem and ca.key from the
  // first run and server.csr from the second. Both certificates last 30 days.
  return openssl(
             folder,
             QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                 QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"),
                             QStringLiteral("-out"), QStringLiteral("ca.pem"),
                             QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-subj"),
                             QStringLiteral("/CN=Kivo development CA"), QStringLiteral("-addext"),
                             QStringLiteral("basicConstraints=critical,CA:TRUE"),
                             QStringLiteral("-addext"),
                             QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
             error) &&
         openssl(folder,
                 QStringList{QStringLiteral("req")} + ec +
                     QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"),
                                 QStringLiteral("-out"), QStringLiteral("server.csr"),
                                 QStringLiteral("-subj"), QStringLiteral("/CN=localhost")},
                 error) &&
         openssl(
             folder,
             {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
              QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
              QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
              QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-extfile"),
              QStringLiteral("server.ext"), QStringLiteral("-out"), QStringLiteral("server.pem")},
             error);
}

// An unreadable file gives empty bytes, which devTls then reports as an unusable certificate or
// key.
QByteArray read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

std::optional<QSslConfiguration> devTls(const QString& folder, QString* error) {
  const QDir dir(folder);
  // Makes the folder with its parents, and succeeds when it exists.
  if (!dir.mkpath(QStringLiteral("."))) {
    *error = QStringLiteral("cannot make ") + folder;
    return std::nullopt;
  }
  // Looks at names only. Deleting one of the three makes the whole set anew, authority included,
  // so clients then need the new ca.pem.
  const bool present = dir.exists(QStringLiteral("ca.pem")) &&
                       dir.exists(QStringLiteral("server.pem")) &&
                       dir.exists(QStringLiteral("server.key"));
  if (!present && !make(folder, error)) return std::nullopt;

  const QList<QSslCertificate> chain =
      QSslCertificate::fromData(read(dir.filePath(QStringLiteral("server.pem"))));
  // The algorithm must match the key type that make asks for.
  const QSslKey key(read(dir.filePath(QStringLiteral("server.key"))), QSsl::Ec);
  if (chain.isEmpty() || key.isNull()) {
    *error = QStringLiteral("unusable certificate or key in ") + folder;
    return std::nullopt;
  }
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setLocalCertificateChain(chain);
  tls.setPrivateKey(key);
  // Clients are not asked for a certificate of their own.
  tls.setPeerVerifyMode(QSslSocket::VerifyNone);
  return tls;
}

}  // namespace kivo::dev
