#include "kit/open_url.h"

namespace kivo {

ProgramCall browserCommand(const QString& url) {
  return {QStringLiteral("xdg-open"), {url}};
}

}  // namespace kivo
