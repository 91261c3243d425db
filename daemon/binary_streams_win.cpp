// The standard streams carry JSON lines that end in LF alone, and a connect request that may
// hold any byte: no text-mode translation on either.
#include <fcntl.h>
#include <io.h>

namespace {

const bool _binaryStreams = [] {
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
  return true;
}();

}  // namespace
