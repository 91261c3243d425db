#pragma once

#include <qcoro/qcorotask.h>

namespace kivo {

// Resumes after `ms` milliseconds, never earlier.
QCoro::Task<> wait(int ms);

}  // namespace kivo
