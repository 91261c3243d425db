// The device key as the service reads it back from its file: a bounded read of a real file,
// then the key text.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/base64.h"
#include "daemon/device_key.h"
#include "platform/file_io.h"

namespace {

std::filesystem::path _keyFile;

void _require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A file in memory where there is such a folder: one is written for every input.
  std::error_code error;
  const auto folder = std::filesystem::is_directory("/dev/shm", error)
                          ? std::filesystem::path("/dev/shm")
                          : std::filesystem::temp_directory_path();
  std::string pattern = (folder / "kivo-key-fuzz-XXXXXX").string();
  _keyFile = std::filesystem::path(mkdtemp(pattern.data())) / "device.key";
  std::atexit([] { std::filesystem::remove_all(_keyFile.parent_path()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::ofstream(_keyFile, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const auto text = kivo::platform::readFile(_keyFile, kivo::daemon::keyFileLimit);
  _require(text.ok() == (size <= kivo::daemon::keyFileLimit));
  const auto key = kivo::daemon::usableKey(text);
  if (!key) return 0;
  // A key read is the file's one base64 text, blanks around it aside. The decoder takes any
  // value of the last character's two spare bits, so only those may differ.
  const std::string_view blanks = " \t\r\n";
  std::string_view stored = text.value();
  stored.remove_prefix(stored.find_first_not_of(blanks));
  stored = stored.substr(0, stored.find_last_not_of(blanks) + 1);
  const auto encoded = kivo::common::base64Encode(*key);
  _require(stored.size() == 44 && stored.ends_with('=') &&
           stored.starts_with(encoded.substr(0, 42)));
  _require(kivo::daemon::usableKey(encoded) == key);
  return 0;
}
