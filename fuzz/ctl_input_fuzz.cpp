// `kivod ctl connect`'s standard input: the bounded read and the request line made of it. What
// the client sends must be one line that the service decodes as a connect request.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "daemon/control_client.h"
#include "daemon/control_request.h"
#include "daemon/control_server.h"

namespace {

int _input = -1;

void _require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  _input = memfd_create("ctl-input", MFD_CLOEXEC);
  return _input < 0 ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  _require(ftruncate(_input, 0) == 0);
  _require(pwrite(_input, data, size, 0) == static_cast<ssize_t>(size));
  _require(lseek(_input, 0, SEEK_SET) == 0);
  const auto input = kivo::daemon::readConnectInput(_input);
  _require(input && *input == std::string(reinterpret_cast<const char*>(data),
                                          std::min<size_t>(size, 8192)));

  const auto line = kivo::daemon::connectRequestLine(*input);
  if (!line) return 0;
  _require(line->size() <= kivo::daemon::requestLineLimit);
  _require(line->find('\n') == line->size() - 1);
  const auto request = kivo::daemon::decodeControlRequest(*line);
  _require(request && request->command == "connect");
  return 0;
}
