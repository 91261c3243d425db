// Starts loading the HTTPS library and ends the application object at once; exits 0 when the
// loading was over by the time the application object was gone, that is before exit.
#include <QCoreApplication>
#include <QFuture>

#include "api/curl_library.h"

int main(int argc, char** argv) {
  QFuture<void> loaded;
  {
    QCoreApplication application(argc, argv);
    loaded = kivo::CurlLibrary::loaded();
  }
  return loaded.isFinished() ? 0 : 3;
}
