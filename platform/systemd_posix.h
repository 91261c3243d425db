#pragma once

#include <memory>
#include <string>

#include "platform/error.h"
#include "platform/service_manager.h"

namespace kivo::platform {

// Whether systemd is this machine's service manager: it runs as the first process.
bool systemdRuns();

// The unit of the service `name`: lower case, as service names ignore case, and a "$" makes it
// an instance ("WireGuardTunnel$kivo" runs as "wireguardtunnel@kivo.service").
std::string unitNameOf(const std::string& serviceName);

// The template that the instance `unit` runs from ("wireguardtunnel@.service"); empty when
// `unit` is no instance.
std::string templateUnitOf(const std::string& unit);

// The unit file that runs `record` confined, with a fixed environment; fails for a record that
// a unit cannot hold.
Result<std::string> unitFileOf(const ServiceRecord& record);

// The record that a unit file of ours was made from.
Result<ServiceRecord> recordOfUnitFile(const std::string& text);

// The status that the Key=Value lines of `systemctl show` give.
ServiceStatus unitStatusOf(const std::string& shown);

Result<std::unique_ptr<ServiceManager>> openSystemdServiceManager();

// Whether systemd started this process as the main process of the service `name`.
bool startedBySystemdAs(const std::string& name);

// Tells systemd how the service started as `name` is ("READY=1", "STOPPING=1").
void notifySystemd(const std::string& state);

}  // namespace kivo::platform
