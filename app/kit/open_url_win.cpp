#include "kit/open_url.h"

namespace kivo {

BrowserCommand browserCommand(const QString& url) {
  return {QStringLiteral("rundll32"), {QStringLiteral("url.dll,FileProtocolHandler"), url}};
}

}  // namespace kivo
