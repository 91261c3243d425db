#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/error.h"

namespace kivo::tunnel {

// The endpoint's address, looked up once: the name servers and the firewall change after it.
Result<std::string> resolveEndpoint(const std::string& host);

// The address the firewall lets the tunnel reach, kept beside the configuration: the tunnel
// uses it rather than asking name servers that the firewall may already block, and a new
// tunnel to the same host finds it when no lookup gets out.
MaybeError rememberEndpoint(const std::filesystem::path& file, const std::string& host,
                            const std::string& address);
std::optional<std::string> rememberedEndpoint(const std::filesystem::path& file,
                                              const std::string& host);

}  // namespace kivo::tunnel
