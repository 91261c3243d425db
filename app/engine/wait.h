#pragma once

#include <chrono>

#include <qcoro/qcorotask.h>

namespace kivo {

// Resumes after `span`, never earlier.
QCoro::Task<> wait(std::chrono::milliseconds span);

}  // namespace kivo
