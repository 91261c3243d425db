// kivo-devservice: a local stand-in of the Kivo service API over HTTPS on loopback.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include "accounts.h"
#include "control.h"
#include "dev_certificates.h"
#include "http_server.h"
#include "rate_limiter.h"
#include "service_api.h"
#include "service_config.h"

using namespace kivo::dev;

// Exit code 2 means --tls-dir was missing, 1 that a step of the start-up failed; otherwise the
// event loop's code is returned. The request handler refers to locals of this function, so they
// must live until exec returns.
int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QCommandLineParser options;
  options.setApplicationDescription(QStringLiteral("Local stand-in of the Kivo service API."));
  options.addHelpOption();
  // Registers the option and hands it back, so later lookups use the object instead of repeating
  // its name. Each call has to come before process reads the arguments.
  const auto value = [&](const char* name, const char* description, const char* fallback = "") {
    const QCommandLineOption option(QString::fromLatin1(name), QString::fromLatin1(description),
                                    QStringLiteral("value"), QString::fromLatin1(fallback));
    options.addOption(option);
    return option;
  };
  const QCommandLineOption port = value("port", "Loopback port; 0 picks a free one.", "0");
  const QCommandLineOption tlsDir =
      value("tls-dir", "Folder for the test CA (ca.pem) and the server certificate.");
  const QCommandLineOption state = value("state", "JSON file that keeps the accounts.");
  const QCommandLineOption country = value("country", "Country code /api/me reports.", "DE");
  const QCommandLineOption city = value("city", "City /api/me reports.", "Berlin");
  const QCommandLineOption ip = value("ip", "Address /api/me reports instead of the caller's.");
  const QCommandLineOption endpoint =
      value("endpoint", "Server endpoint handed to devices.", "203.0.113.10:51820");
  const QCommandLineOption exit4 = value("exit4", "Server's IPv4 exit address.", "203.0.113.10");
  const QCommandLineOption exit6 = value("exit6", "Server's IPv6 exit address.", "2001:db8::10");
  const QCommandLineOption rateLimit =
      value("rate-limit", "Requests of one kind per address and minute.", "10");
  const QCommandLineOption down = value("down", "Pro place (CC-City) whose server is down.");
  const QCommandLineOption listen =
      value("listen", "Address to listen on; \"any\" for every address.", "127.0.0.1");
  const QCommandLineOption serverPubkey =
      value("server-pubkey", "The exit server's public key handed to devices.");
  const QCommandLineOption exitControl =
      value("exit-control", "Control socket of a WireGuard exit that admits the keys handed out.");
  // Ends the program itself after --help or on an unknown option.
  options.process(application);

  QTextStream out(stdout);
  QTextStream err(stderr);
  if (options.value(tlsDir).isEmpty()) {
    err << "kivo-devservice: --tls-dir is required\n";
    return 2;
  }
  QString error;
  const std::optional<QSslConfiguration> tls = devTls(options.value(tlsDir), &error);
  if (!tls) {
    err << "kivo-devservice: " << error << '\n';
    return 1;
  }

  ServiceConfig config;
  config.ip = options.value(ip);
  config.country = options.value(country);
  config.city = options.value(city);
  config.endpoint = options.value(endpoint);
  config.exit4 = options.value(exit4);
  config.exit6 = options.value(exit6);
  // The option may be repeated, one place each time, as in --down DE-Berlin --down FR-Paris.
  config.downPlaces = options.values(down);
  // isSet tells a given value, even an empty one, from an absent option.
  config.serverPubkey = options.isSet(serverPubkey)
                            ? options.value(serverPubkey)
                            : QStringLiteral("c2VydmVyLXB1YmxpYy1rZXktb2YtdGhlLWRldnNlcnY=");
  config.exitControl = options.value(exitControl);
  Accounts accounts(options.value(state));
  if (!accounts.load(&error)) {
    err << "kivo-devservice: " << error << '\n';
    return 1;
  }
  // A limit of 0 refuses each counted request, since even an empty list of times reaches it.
  RateLimiter limiter(options.value(rateLimit).toInt());
  // The exit control path has to be in config by now, because the constructor sets up the exit
  // peers from it. Fields read per request, such as baseUrl, may still change through the
  // reference.
  ServiceApi api(config, accounts, limiter);
  Control control(config, limiter);

  HttpServer server(*tls, [&](const HttpRequest& request) {
    if (Control::handles(request)) {
      // Tests steer the service from this machine only, also when it listens beyond it.
      if (!request.peer.isLoopback()) return HttpResponse::error(403, "forbidden");
      return control.handle(request);
    }
    // An answer from here replaces the API's, so the endpoint does not run.
    if (std::optional<HttpResponse> lined = control.intercept(request)) return *lined;
    return api.handle(request);
  });
  const QString where = options.value(listen);
  // Besides "any" only literal addresses work: a host name such as localhost is not resolved and
  // gives a null address, refused below.
  const QHostAddress address =
      where == u"any" ? QHostAddress(QHostAddress::Any) : QHostAddress(where);
  if (address.isNull() || !server.listen(address, options.value(port).toUShort())) {
    err << "kivo-devservice: cannot listen on port " << options.value(port) << '\n';
    return 1;
  }
  // With port 0 the number is known only after listen. The API holds a reference to config and so
  // sees this value, and no request is handled before exec starts the event loop.
  config.baseUrl = QStringLiteral("https://127.0.0.1:%1").arg(server.port());
  // Whoever started the service waits for this line to learn the port.
  out << "kivo-devservice listening on " << config.baseUrl << Qt::endl;
  return application.exec();
}
