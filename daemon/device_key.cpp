/*
 * Keeps an X25519 private key as base64 text in the data folder and derives public keys from
 * private ones. A stored key is first read without a lock. Only when that gives nothing usable is
 * the folder prepared, the file locked and read again, and a new key written.
 */
#include "daemon/device_key.h"

#include <algorithm>
#include <optional>

#include "common/base64.h"
#include "platform/file_io.h"
#include "platform/folder_lockdown.h"
#include "platform/locked_file.h"
#include "platform/random_source.h"
#include "platform/system_folders.h"
#include "platform/text_encoding.h"

namespace kivo::daemon {

namespace {

std::filesystem::path _keyPath() {
  return dataDir() / "device.key";
}

}  // namespace

std::optional<common::X25519Bytes> usableKey(const Result<std::string>& text) {
  if (!text.ok()) return std::nullopt;
  const std::string_view blanks = " \t\r\n";
  std::string_view trimmed = text.value();
  // For text of blanks alone the search gives npos, which min cuts to the size, so nothing is
  // left; below, npos + 1 wraps to 0 and the empty text fails the check for 32 bytes.
  trimmed.remove_prefix(std::min(trimmed.size(), trimmed.find_first_not_of(blanks)));
  trimmed = trimmed.substr(0, trimmed.find_last_not_of(blanks) + 1);
  const auto bytes = common::base64Decode(trimmed);
  if (!bytes || bytes->size() != 32) return std::nullopt;
  common::X25519Bytes key;
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

std::filesystem::path exeDir() {
  const auto path = platform::executablePath();
  return path ? path->parent_path() : std::filesystem::path(".");
}

std::filesystem::path dataDir() {
  return platform::programDataFolder() / "Kivo";
}

MaybeError ensureDataDir() {
  const auto folder = dataDir();
  std::error_code failure;
  std::filesystem::create_directories(folder, failure);
  if (failure) return Error{platform::pathToUtf8(folder) + ": " + failure.message()};
  return platform::lockDownFolder(folder);
}

Result<common::X25519Bytes> deviceKey() {
  if (auto key = usableKey(platform::readFile(_keyPath(), keyFileLimit))) return *key;

  if (auto error = ensureDataDir()) return *error;
  // The key file itself is the lock: whoever holds it second finds the first one's key.
  auto file = platform::LockedFile::open(_keyPath());
  if (!file.ok()) return file.error();
  if (auto key = usableKey(file.value().readAll(keyFileLimit))) return *key;

  common::X25519Bytes key;
  if (auto error = platform::fillRandom(key)) return *error;
  // The usual X25519 clamping: the low three bits and the top bit are cleared and bit 254 is set.
  // A first byte of 0xFF becomes 0xF8; a last byte of 0x00 becomes 0x40, and 0xFF becomes 0x7F.
  key[0] &= 0xF8;
  key[31] = (key[31] & 0x7F) | 0x40;
  // The key is handed out only once it is stored; after a failed write the caller gets the error,
  // not a key the next call would not find.
  if (auto error = file.value().replace(common::base64Encode(key) + "\n")) return *error;
  return key;
}

Result<std::string> publicKey(std::span<const uint8_t> privateKey) {
  if (privateKey.size() != 32) return Error{"the private key is not 32 bytes long"};
  common::X25519Bytes scalar;
  std::copy(privateKey.begin(), privateKey.end(), scalar.begin());
  return common::base64Encode(common::x25519Base(scalar));
}

}  // namespace kivo::daemon
