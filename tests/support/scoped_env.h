#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace kivo::test {

// Sets (or, given none, removes) an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<QString>& value) : _name(name) {
    if (qEnvironmentVariableIsSet(name)) _old = qgetenv(name);
    if (value) {
      qputenv(name, value->toUtf8());
    } else {
      qunsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (_old) {
      qputenv(_name, *_old);
    } else {
      qunsetenv(_name);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* _name;
  std::optional<QByteArray> _old;
};

}  // namespace kivo::test
