#pragma once

#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QString>

namespace kivo::dev {

// At most `limit` requests of one kind from one address in any minute.
class RateLimiter {
 public:
  explicit RateLimiter(int limit) : _limit(limit) {}

  void setLimit(int limit) { _limit = limit; }
  // Counts the request; false when it is one too many.
  bool allow(const QString& kind, const QString& address);

 private:
  int _limit;
  QHash<QString, QList<qint64>> _recent;  // kind and address to times in ms
};

}  // namespace kivo::dev
