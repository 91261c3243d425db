#pragma once

#include <QString>

namespace kivo {

// Exactly 15 ASCII digits, nothing before or after.
bool isAccountNumber(const QString& text);

}  // namespace kivo
