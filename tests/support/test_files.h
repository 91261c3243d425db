#pragma once

#include <QByteArray>
#include <QString>

namespace kivo::test {

// The file's bytes; empty when it cannot be read.
QByteArray readFile(const QString& path);

// Writes the bytes, making the folder first; false when that fails.
bool writeFile(const QString& path, const QByteArray& bytes);

}  // namespace kivo::test
