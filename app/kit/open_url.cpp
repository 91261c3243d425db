#include "kit/open_url.h"

namespace kivo {

QCoro::Task<> openUrl(QString url) {
  if (!url.startsWith(QStringLiteral("https://"))) co_return;
  // A browser that cannot start is no failure of ours.
  co_await runProgram(browserCommand(url));
}

}  // namespace kivo
