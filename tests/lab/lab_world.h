#pragma once

#include <sys/types.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "engine/real_engine.h"
#include "support/scoped_env.h"

namespace kivo::test {

// The client side of the network lab (scripts/lab): the real engine with its files in a
// temporary folder, driving the daemon installed in the lab, whose tunnel is real.
class LabWorld {
 public:
  // `daemon` is the daemon program the engine runs; the laid-out kivod by default.
  explicit LabWorld(const QString& daemon = {});

  RealEngine& engine() { return *_engine; }

  // A fresh account; a Pro one is paid through the service's own payment page.
  QString makeAccount(bool pro);
  // Places the number in account.json and loads it.
  void holdNumber(const QString& number);
  // Connects and waits for the sequence to end; true when it ended on.
  bool connectTo(const Place& place);
  // Connects once more to the place chosen, from whatever phase.
  bool reconnect();
  void disconnect();
  // The client goes away without a word to the daemon, as in a crash.
  void closeClient();
  // The client starts again over the same files; the caller loads it.
  RealEngine& openClient();
  QString daemonStatus() { return daemonRequest(QStringLiteral("status")); }
  // `kivod ctl` with the command and `input` on its standard input: its reply line.
  static QString daemonRequest(const QString& command, const QByteArray& input = {});
  // `kivod` with the arguments and standard input, as root on this side: its output.
  static QString daemon(const QStringList& arguments, const QByteArray& input = {});

  // The lab's own folder, and its exit's WireGuard control socket.
  static QString labFolder();
  static QString exitControlSocket();

 private:
  QTemporaryDir _root;
  ScopedEnv _appData;
  ScopedEnv _xdg;
  std::unique_ptr<RealEngine> _engine;
};

// What the tunnel may change on this side: rules, routes, the firewall, the resolver, links.
QString networkSnapshot();

// Whether a TCP connection that leaves through the local network itself, not the tunnel,
// opens within two seconds.
bool reachesOutsideTunnel(const QString& address, quint16 port);
// Whether a name server outside the tunnel answers a query sent through the local network.
bool nameServerAnswersOutsideTunnel(const QString& address);
// Whether a TCP connection by the system's routes opens within the limit.
bool reaches(const QString& address, quint16 port,
             std::chrono::milliseconds limit = std::chrono::seconds(2));

// Packets that arrived at the exit from the client side outside the tunnel since the last
// reset (scripts/lab counts them).
quint64 packetsOutsideTunnel();
void resetPacketsOutsideTunnel();
// Whether the tunnel's firewall table is in place on the client side.
bool firewallUp();
// The tunnel's firewall table as nftables lists it; empty without one.
QString firewallRules();
// The process of the running tunnel service: the oldest kivo-tunnel of this lab (its guardian
// is a later copy); 0 without one.
pid_t tunnelServiceProcess();
// Every process on this side (in this network namespace) whose program is called `name`.
std::vector<pid_t> processesOf(const char* name);
// The latest handshake the exit saw from any client, in nanoseconds.
qint64 exitHandshake();
// The exit's peers as lines that set them again.
std::string exitPeers();

// Runs a command line on the client side and says whether it succeeded.
bool run(const QString& commandLine);

// An application that keeps sending: a datagram every 5 ms to each address, on port 9, by the
// system's routes, from a thread of its own, until destroyed (at most two minutes).
class DatagramSender {
 public:
  explicit DatagramSender(QStringList addresses);
  ~DatagramSender();
  int sent() const { return _sent; }

 private:
  std::atomic<bool> _stop{false};
  std::atomic<int> _sent{0};
  std::thread _thread;
};

}  // namespace kivo::test
