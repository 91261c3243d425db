#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "daemon/x25519.h"
#include "platform/error.h"

namespace kivo::daemon {

// The folder of the running executable, "." when it cannot be told.
std::filesystem::path exeDir();

// The daemon's data folder (Kivo in the program data folder); only the path.
std::filesystem::path dataDir();

// Creates the data folder and locks it down, every time it is called.
MaybeError ensureDataDir();

// This PC's X25519 private key, made and stored the first time it is asked for, and again
// when the stored one is not usable. Simultaneous first requests, also from several
// processes, end with one key.
Result<X25519Bytes> deviceKey();

// The X25519 public key of `privateKey` in standard base64.
Result<std::string> publicKey(std::span<const uint8_t> privateKey);

}  // namespace kivo::daemon
