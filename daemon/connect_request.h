#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace kivo::daemon {

// The tunnel parameters of a connect request.
struct ConnectRequest {
  std::string endpoint{};
  std::string serverPubkey{};
  std::string address4{};
  std::string address6{};
  std::vector<std::string> dns{};
  std::string privateKey{};
};

// Reads the request's members from a JSON object, matching their names without regard to
// case; an absent or null member leaves its field empty. None when a member has the wrong
// type.
std::optional<ConnectRequest> decodeConnectRequest(const nlohmann::json& object);

// The word of the first rule the request breaks, none when it keeps them all.
std::optional<std::string> validate(const ConnectRequest& request);

}  // namespace kivo::daemon
