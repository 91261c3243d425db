/*
 * Names xdg-open as the program, with the address as its one argument.
 */
#include "kit/open_url.h"

namespace kivo {

BrowserCommand browserCommand(const QString& url) {
  return {QStringLiteral("xdg-open"), {url}};
}

}  // namespace kivo
