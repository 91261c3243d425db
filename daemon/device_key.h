#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "common/x25519.h"
#include "platform/error.h"

namespace kivo::daemon {

// The folder of the running executable, "." when it cannot be told.
std::filesystem::path exeDir();

// The daemon's data folder (Kivo in the program data folder); only the path.
std::filesystem::path dataDir();

// Creates the data folder and locks it down, every time it is called.
MaybeError ensureDataDir();

// What a key file may hold: the key's 44 characters and a line end, with room for blanks.
inline constexpr size_t keyFileLimit = 1024;

// The key that a key file's text holds: base64 of 32 bytes, blanks and line ends around it
// allowed. None when the file could not be read, was longer than the limit, or holds no key.
std::optional<common::X25519Bytes> usableKey(const Result<std::string>& text);

// This PC's X25519 private key, made and stored the first time it is asked for, and again
// when the stored one is not usable. Simultaneous first requests, also from several
// processes, end with one key.
Result<common::X25519Bytes> deviceKey();

// The X25519 public key of `privateKey` in standard base64.
Result<std::string> publicKey(std::span<const uint8_t> privateKey);

}  // namespace kivo::daemon
