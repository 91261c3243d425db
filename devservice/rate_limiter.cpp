/*
 * Keeps, per kind and address, the times of allowed requests from the last 60 seconds; a refused
 * request leaves no time.
 */
#include "rate_limiter.h"

namespace kivo::dev {

bool RateLimiter::allow(const QString& kind, const QString& address) {
  constexpr qint64 windowMs = 60 * 1000;
  const qint64 now = QDeadlineTimer::current().deadline();
  QList<qint64>& times = _recent[kind + u' ' + address];
  times.removeIf([&](qint64 at) { return now - at >= windowMs; });
  if (times.size() >= _limit) return false;
  times.append(now);
  return true;
}

}  // namespace kivo::dev
