#pragma once

#include <QString>

namespace kivo {

// Puts a space after every group of three digits that another digit follows, counting from
// the left: "518204736" → "518 204 736".
QString grouped(const QString& text);

}  // namespace kivo
