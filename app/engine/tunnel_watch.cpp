#include "engine/tunnel_watch.h"

#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <algorithm>

#include "os/sleep_clock.h"

namespace kivo {

namespace {

using namespace std::chrono_literals;

// Far more than the clocks drift apart between two ticks, far less than any real sleep.
constexpr std::chrono::milliseconds sleepJump = 1s;

// The interfaces that carry traffic, with their addresses: a new link, a lost one or a new
// address changes it. The tunnel's own comes and goes with every connect and restore.
QByteArray systemNetworks() {
  QList<QByteArray> lines;
  for (const QNetworkInterface& face : QNetworkInterface::allInterfaces()) {
    const auto flags = face.flags();
    if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack))
      continue;
    if (TunnelWatch::isTunnelInterface(face.name(), face.humanReadableName())) continue;
    QByteArray line = face.name().toUtf8() + ' ' + QByteArray::number(int(flags));
    QList<QByteArray> addresses;
    for (const QNetworkAddressEntry& entry : face.addressEntries()) {
      addresses.append(entry.ip().toString().toUtf8() + '/' +
                       QByteArray::number(entry.prefixLength()));
    }
    std::sort(addresses.begin(), addresses.end());
    lines.append(line + ' ' + addresses.join(' '));
  }
  std::sort(lines.begin(), lines.end());
  return lines.join('\n');
}

// The system's own notice of network changes, where Qt has a backend for it here.
QNetworkInformation* networkInformation() {
  static const bool loaded =
      QNetworkInformation::loadDefaultBackend() ||
      QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
  return loaded ? QNetworkInformation::instance() : nullptr;
}

}  // namespace

bool TunnelWatch::isTunnelInterface(const QString& name, const QString& shownName) {
  // The tunnel names its device "kivo" and eight hex digits on Linux; on Windows the adapter
  // is shown under the configuration's name, "kivo".
  static const QRegularExpression tunnelName(QStringLiteral("^kivo([0-9a-f]{8})?$"));
  return tunnelName.match(name).hasMatch() || tunnelName.match(shownName).hasMatch();
}

TunnelWatch::Sources TunnelWatch::systemSources() {
  return {&systemNetworks, &timeAsleep};
}

TunnelWatch::TunnelWatch(Handler handler, QObject* parent)
    : QObject(parent), _handler(std::move(handler)), _sources(systemSources()) {
  // A slow check needs no precision: coarse lets the system bundle its wake-ups.
  _timer.setTimerType(Qt::CoarseTimer);
  connect(&_timer, &QTimer::timeout, this, &TunnelWatch::_tick);
}

void TunnelWatch::setActive(bool active) {
  if (active == this->active()) return;
  if (!active) {
    _timer.stop();
    disconnect(_reachability);
    return;
  }
  rebase();
  _timer.start();
  if (QNetworkInformation* information = networkInformation()) {
    _reachability = connect(information, &QNetworkInformation::reachabilityChanged, this,
                            &TunnelWatch::_networkChanged);
  }
}

void TunnelWatch::rebase() {
  _networks = _sources.networks();
  _asleep = _sources.asleep();
}

void TunnelWatch::_tick() {
  const std::chrono::milliseconds asleep = _sources.asleep();
  const QByteArray networks = _sources.networks();
  const bool resumed = asleep - _asleep >= sleepJump;
  const bool changed = networks != _networks;
  _asleep = asleep;
  _networks = networks;
  // The handler may stop the watch; it reads nothing of it.
  if (resumed) {
    _handler(Cause::resumed);
  } else if (changed) {
    _handler(Cause::networkChanged);
  } else {
    _handler(Cause::statusDue);
  }
}

void TunnelWatch::_networkChanged() {
  _networks = _sources.networks();
  _handler(Cause::networkChanged);
}

}  // namespace kivo
