#include "platform/elevation.h"

namespace kivo {

ProgramCall elevatedInstallCall(const QString& daemonPath) {
  return powershellInstallCall(daemonPath);
}

}  // namespace kivo
