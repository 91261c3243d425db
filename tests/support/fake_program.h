#pragma once

#include <QString>

namespace kivo::test {

// Writes an executable shell script `name` into `dir` and gives its path.
QString writeScript(const QString& dir, const QString& name, const QString& body);

}  // namespace kivo::test
