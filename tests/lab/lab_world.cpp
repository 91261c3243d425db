/*
 * Runs a real client engine in a temporary folder and checks from both ends of the lab what goes
 * through the tunnel and what goes past it. LabWorld owns the engine and waits for its phases on
 * the event loop, while requests to the daemon run as separate kivod processes and so need no
 * engine. The probes compare two ways out: sockets bound to the local device, and sockets that
 * follow the system's routes. The exit is read by commands run in its network namespace and
 * through its WireGuard control socket. KIVO_LAB and KIVO_LAB_FOLDER name these places and have to
 * be set beforehand.
 */
#include "lab/lab_world.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUrl>

#include "api/api_object.h"
#include "support/dev_service.h"
#include "support/engine/engine_world.h"
#include "support/event_loop.h"
#include "tunnel_lib/wireguard_uapi.h"

namespace kivo::test {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

constexpr char _localDevice[] = "lan0";

// A socket of `family` and `type` that leaves only through the local network's device.
int _localSocket(int family, int type) {
  // Non-blocking, so that the callers can bound their wait with poll(); a blocking connect() would
  // last as long as the system lets it.
  const int fd = socket(family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, _localDevice, sizeof _localDevice);
  return fd;
}

// Takes over `fd` and closes it on both outcomes. The socket has to be non-blocking, or `limitMs`
// has no effect, and of the family the address has: a colon means IPv6.
bool _connects(int fd, const QString& address, quint16 port, int limitMs = 2000) {
  sockaddr_storage target{};
  socklen_t length = 0;
  if (address.contains(u':')) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&target);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    inet_pton(AF_INET6, address.toLatin1().constData(), &v6->sin6_addr);
    length = sizeof *v6;
  } else {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&target);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    inet_pton(AF_INET, address.toLatin1().constData(), &v4->sin_addr);
    length = sizeof *v4;
  }
  bool open = connect(fd, reinterpret_cast<sockaddr*>(&target), length) == 0;
  // A non-blocking connect() normally ends here with EINPROGRESS; any other error is a final no.
  if (!open && errno == EINPROGRESS) {
    pollfd entry{fd, POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof error;
    // A refused connection makes the socket writable too, so poll() alone proves nothing: only
    // SO_ERROR at 0 means that it opened. A poll() that returns 0 ran out of time.
    open = poll(&entry, 1, limitMs) == 1 &&
           getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
  }
  close(fd);
  return open;
}

}  // namespace

LabWorld::LabWorld(const QString& daemon)
    : _appData("APPDATA", _root.filePath(u"appdata"_s)),
      _xdg("XDG_CONFIG_HOME", _root.filePath(u"config"_s)) {
  // Made in the body, after both variables point into the temporary folder. Members go in reverse
  // order, so the engine ends before the variables and the folder do.
  _engine = std::make_unique<RealEngine>(
      daemon.isEmpty() ? QStringLiteral(KIVO_DIST_DIR "/kivod") : daemon,
      _root.filePath(u"Kivo"_s));
}

QString LabWorld::labFolder() {
  return qEnvironmentVariable("KIVO_LAB_FOLDER");
}

QString LabWorld::exitControlSocket() {
  // With KIVO_LAB=7 this is /var/run/wireguard/kx7.sock.
  return u"/var/run/wireguard/kx"_s + qEnvironmentVariable("KIVO_LAB") + u".sock"_s;
}

QString LabWorld::makeAccount(bool pro) {
  return makeServiceAccount(pro);
}

void LabWorld::holdNumber(const QString& number) {
  // Has to be the folder the engine was built with, or the number lands where the engine does not
  // look.
  holdNumberIn(*_engine, _root.filePath(u"Kivo"_s), number);
}

bool LabWorld::connectTo(const Place& place) {
  _engine->select(place);
  // select() starts a connect of its own only while a tunnel is up or under way.
  if (_engine->phase() == Phase::off) {
    // The task stays in a local until it is ready. Its end does not tell success from failure; the
    // phase read at the end does.
    QCoro::Task<> connecting = _engine->connect();
    runUntil([&] { return connecting.isReady(); }, 90s);
  } else {
    // The phase may still be the `on` of the earlier tunnel. Without first seeing `connecting`,
    // the next wait could end at once and report the old tunnel as the new one.
    runUntil([&] { return _engine->phase() == Phase::connecting; }, 10s);
    runUntil([&] { return _engine->phase() == Phase::on || _engine->phase() == Phase::off; }, 90s);
  }
  return _engine->phase() == Phase::on;
}

bool LabWorld::reconnect() {
  QCoro::Task<> connecting = _engine->connect();
  runUntil([&] { return connecting.isReady(); }, 90s);
  return _engine->phase() == Phase::on;
}

void LabWorld::disconnect() {
  // Turns the event loop until the disconnect is complete, so the caller goes on with it done.
  QCoro::waitFor(_engine->disconnect());
}

void LabWorld::closeClient() {
  // Leaves `_engine` null: engine(), connectTo(), reconnect() and disconnect() may be called again
  // only after openClient().
  _engine.reset();
}

RealEngine& LabWorld::openClient() {
  // Runs the laid-out kivod even when the constructor was given another program. The new engine is
  // built before an old one is released, so call closeClient() first to keep two from overlapping.
  _engine = std::make_unique<RealEngine>(QStringLiteral(KIVO_DIST_DIR "/kivod"),
                                         _root.filePath(u"Kivo"_s));
  return *_engine;
}

QString LabWorld::daemonRequest(const QString& command, const QByteArray& input) {
  return daemon({u"ctl"_s, command}, input);
}

QString LabWorld::daemon(const QStringList& arguments, const QByteArray& input) {
  QProcess daemon;
  daemon.start(QStringLiteral(KIVO_DIST_DIR "/kivod"), arguments);
  daemon.write(input);
  // Gives the program the end of its input once `input` is written; one that reads to the end
  // would otherwise wait on.
  daemon.closeWriteChannel();
  daemon.waitForFinished(60000);
  // Only standard output comes back, so a program that could not start gives an empty string, the
  // same as one that printed nothing.
  return QString::fromUtf8(daemon.readAllStandardOutput()).trimmed();
}

QString networkSnapshot() {
  QProcess shell;
  // The commands are joined by semicolons, so one that fails still leaves the output of the others
  // in the snapshot.
  shell.start(u"/bin/sh"_s, {u"-c"_s,
                             u"ip rule; ip -6 rule; ip route show table all; "
                             "ip -6 route show table all; nft list ruleset; cat /etc/resolv.conf; "
                             "ip -br link"_s});
  shell.waitForFinished(10000);
  return QString::fromUtf8(shell.readAllStandardOutput());
}

bool reachesOutsideTunnel(const QString& address, quint16 port) {
  return _connects(_localSocket(address.contains(u':') ? AF_INET6 : AF_INET, SOCK_STREAM), address,
                   port);
}

bool reaches(const QString& address, quint16 port, std::chrono::milliseconds limit) {
  const int family = address.contains(u':') ? AF_INET6 : AF_INET;
  // No device is bound here, so the routes decide whether the connection takes the tunnel.
  return _connects(socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0), address, port,
                   static_cast<int>(limit.count()));
}

namespace {

// Runs the command in the exit's network namespace, kvx-7 for KIVO_LAB=7, where nft sees the
// exit's tables and not the client's.
QString _exitSide(const QString& command) {
  QProcess shell;
  shell.start(u"ip"_s, {u"netns"_s, u"exec"_s, u"kvx-"_s + qEnvironmentVariable("KIVO_LAB"),
                        u"/bin/sh"_s, u"-c"_s, command});
  shell.waitForFinished(10000);
  return QString::fromUtf8(shell.readAllStandardOutput());
}

}  // namespace

quint64 packetsOutsideTunnel() {
  const QString listed = _exitSide(u"nft list counter inet kivo_lab_leaks outside"_s);
  const qsizetype at = listed.indexOf(u"packets "_s);
  // Without the counter the answer is the largest number there is, so that a failed reading cannot
  // pass for zero packets.
  if (at < 0) return ~quint64(0);
  // "packets " is 8 characters long: from "packets 12 bytes 840" this leaves "12 bytes 840", and
  // the part before the first space is 12.
  return listed.mid(at + 8).section(u' ', 0, 0).toULongLong();
}

void resetPacketsOutsideTunnel() {
  _exitSide(u"nft reset counter inet kivo_lab_leaks outside"_s);
}

bool firewallUp() {
  QProcess nft;
  nft.start(u"nft"_s, {u"list"_s, u"tables"_s});
  nft.waitForFinished(10000);
  // Matches the start of the name, so a table with hex digits after "kivo" counts as well.
  return QString::fromUtf8(nft.readAllStandardOutput()).contains(u"table inet kivo"_s);
}

QString firewallRules() {
  QProcess nft;
  // grep cuts the table's full name out of the list, such as kivo3f from "table inet kivo3f". With
  // no such table nft gets no name and prints only an error, which is not read.
  nft.start(u"/bin/sh"_s,
            {u"-c"_s, u"nft list table inet $(nft list tables | grep -o 'kivo[0-9a-f]*')"_s});
  nft.waitForFinished(10000);
  return QString::fromUtf8(nft.readAllStandardOutput());
}

bool run(const QString& commandLine) {
  QProcess shell;
  shell.start(u"/bin/sh"_s, {u"-c"_s, commandLine});
  // All three are needed: a command still running after ten seconds, one ended by a signal and one
  // with a non-zero code each count as failed.
  return shell.waitForFinished(10000) && shell.exitStatus() == QProcess::NormalExit &&
         shell.exitCode() == 0;
}

DatagramSender::DatagramSender(QStringList addresses) {
  // The addresses are copied because the thread outlives the constructor's parameter. `_stop` and
  // `_sent` are declared before `_thread` and so are ready when it starts.
  _thread = std::thread([this, addresses] {
    struct Target {
      int fd;
      sockaddr_storage address;
      socklen_t length;
    };
    std::vector<Target> targets;
    for (const QString& text : addresses) {
      Target target{-1, {}, 0};
      if (text.contains(u':')) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&target.address);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(9);
        inet_pton(AF_INET6, text.toLatin1().constData(), &v6->sin6_addr);
        target.length = sizeof *v6;
      } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&target.address);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(9);
        inet_pton(AF_INET, text.toLatin1().constData(), &v4->sin_addr);
        target.length = sizeof *v4;
      }
      // Non-blocking, so a full send buffer loses a datagram instead of stalling the round for the
      // other addresses.
      target.fd = socket(target.address.ss_family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      targets.push_back(target);
    }
    const char datagram[] = "kivo lab";
    // 24000 rounds with 5 ms between them make 120 s, the bound for a sender that nobody destroys.
    for (int round = 0; round < 24000 && !_stop; ++round) {
      for (const auto& target : targets) {
        // The result is ignored on purpose of the loop: a send that fails while routes change must
        // not end the sending.
        sendto(target.fd, datagram, sizeof datagram, 0,
               reinterpret_cast<const sockaddr*>(&target.address), target.length);
      }
      // Counts rounds, not datagrams: ten rounds to three addresses make sent() 10, whether or not
      // each send succeeded.
      ++_sent;
      std::this_thread::sleep_for(5ms);
    }
    for (const auto& target : targets) close(target.fd);
  });
}

DatagramSender::~DatagramSender() {
  // Set before join(), which then waits for about one round at most; a thread destroyed while
  // still joinable would end the program.
  _stop = true;
  _thread.join();
}

bool nameServerAnswersOutsideTunnel(const QString& address) {
  const int fd = _localSocket(AF_INET, SOCK_DGRAM);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(53);
  inet_pton(AF_INET, address.toLatin1().constData(), &server.sin_addr);
  // A query for the A record of "kivo.example".
  const unsigned char query[] = {0x12, 0x34, 1,   0,   0,   1,   0,   0, 0,   0,
                                 0,    0,    4,   'k', 'i', 'v', 'o', 7, 'e', 'x',
                                 'a',  'm',  'p', 'l', 'e', 0,   0,   1, 0,   1};
  bool answered = false;
  if (sendto(fd, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&server), sizeof server) > 0) {
    pollfd entry{fd, POLLIN, 0};
    char answer[512];
    // The content is not looked at: a reply that the name does not exist is an answer too. UDP
    // gives no sign of a silent server, hence the two-second limit.
    answered = poll(&entry, 1, 2000) == 1 && recv(fd, answer, sizeof answer, 0) > 0;
  }
  close(fd);
  return answered;
}

// The process of the running tunnel service: the oldest kivo-tunnel of this lab (its guardian
// is a later copy).
pid_t tunnelServiceProcess() {
  // The configuration path tells this lab's service from that of another lab, whose processes
  // /proc may list as well.
  const QString config = LabWorld::labFolder() + u"/ProgramData/Kivo/kivo.conf"_s;
  pid_t oldest = 0;
  for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
    bool number = false;
    const pid_t pid = entry.toInt(&number);
    if (!number) continue;
    QFile commandLine(u"/proc/"_s + entry + u"/cmdline"_s);
    // A process can end between the listing and this read; it is passed over.
    if (!commandLine.open(QIODevice::ReadOnly)) continue;
    // The arguments are separated by zero bytes, so parts[0] is the program and parts[2] its
    // second argument.
    const QList<QByteArray> parts = commandLine.readAll().split('\0');
    // The lowest pid is taken as the oldest. It is compared as a number because the listing is
    // sorted as text, where 1000 comes before 999.
    if (parts.size() >= 3 && parts[0].endsWith("kivo-tunnel") && parts[2] == config.toUtf8() &&
        (oldest == 0 || pid < oldest)) {
      oldest = pid;
    }
  }
  return oldest;
}

// Every process on this side (in this network namespace) whose program is called `name`.
std::vector<pid_t> processesOf(const char* name) {
  std::error_code unreadable;
  // The link's target names the namespace, so two processes share one exactly when their targets
  // are equal.
  const auto here = std::filesystem::read_symlink("/proc/self/ns/net", unreadable);
  std::vector<pid_t> found;
  for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
    bool number = false;
    const pid_t pid = entry.toInt(&number);
    if (!number) continue;
    QFile commandLine(u"/proc/"_s + entry + u"/cmdline"_s);
    // With the error code, a process that is gone or not readable gives an empty path, which does
    // not match, instead of an exception. The name is compared as an ending, so "tunnel" would
    // find kivo-tunnel too.
    if (std::filesystem::read_symlink("/proc/" + entry.toStdString() + "/ns/net", unreadable) ==
            here &&
        commandLine.open(QIODevice::ReadOnly) &&
        commandLine.readAll().split('\0').value(0).endsWith(name)) {
      found.push_back(pid);
    }
  }
  return found;
}

// The latest handshake the exit saw from any client, in nanoseconds.
qint64 exitHandshake() {
  const auto state = tunnel::uapiGet(LabWorld::exitControlSocket().toStdString());
  qint64 latest = 0, seconds = 0;
  for (const QString& line : QString::fromStdString(state.ok() ? state.value() : "").split('\n')) {
    // Each peer's seconds come just before its nanoseconds, so they are held until the next line
    // completes the time: 1700000000 and 500 make 1700000000000000500. A failed request reads as
    // empty text and gives 0.
    if (line.startsWith(u"last_handshake_time_sec="_s)) seconds = line.section('=', 1).toLongLong();
    if (line.startsWith(u"last_handshake_time_nsec="_s)) {
      latest = std::max(latest, seconds * 1000000000 + line.section('=', 1).toLongLong());
    }
  }
  return latest;
}

std::string exitPeers() {
  const auto state = tunnel::uapiGet(LabWorld::exitControlSocket().toStdString());
  std::string lines;
  bool inPeers = false;
  for (const QString& line : QString::fromStdString(state.ok() ? state.value() : "").split('\n')) {
    // Stays true from the first public_key on, which leaves out the interface's own settings
    // listed before the peers.
    inPeers = inPeers || line.startsWith(u"public_key="_s);
    const QString key = line.section('=', 0, 0);
    // Readings such as handshake times and byte counts cannot be set and are dropped. The order is
    // kept, since an allowed_ip belongs to the public_key above it.
    if (inPeers && (key == u"public_key"_s || key == u"preshared_key"_s || key == u"allowed_ip"_s))
      lines += line.toStdString() + '\n';
  }
  return lines;
}

}  // namespace kivo::test
