#include "os/start_feedback.h"

namespace kivo {

// No desktop here shows a busy cursor for a program that starts.
void startWithoutFeedback(QProcess&) {}

}  // namespace kivo
