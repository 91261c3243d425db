/*
 * Stands in for a packet filter engine by keeping its sublayer and filters in a text file and
 * logging the calls that change them. begin() reloads the working copy from the state file, the
 * add and delete calls change only that copy, and commit() writes it back whole. Changes not
 * committed are therefore dropped at the next begin(), since abort() itself only logs.
 */
#include <fstream>
#include <map>
#include <sstream>

#include "daemon/filter_engines.h"
#include "daemon/tunnel_control.h"
#include "platform/file_io.h"
#include "platform/service_manager.h"

namespace kivo::daemon {

namespace {

struct _Placed {
  bool sublayer = false;
  std::map<int, std::string> filters;  // by slot, as described
};

class _RecordingEngine : public FilterEngine {
 public:
  explicit _RecordingEngine(std::filesystem::path log)
      : _log(std::move(log)),
        _state(std::filesystem::path(_log).replace_extension(".state")),
        _working(_load()) {}

  MaybeError begin() override {
    _working = _load();
    _note("begin");
    return std::nullopt;
  }
  MaybeError commit() override {
    // Logged before the write, so the log shows the commit even when writing the state fails.
    _note("commit, tunnel service " + _tunnelService());
    std::string text = _working.sublayer ? "sublayer\n" : "";
    // The map runs in ascending slot order, so equal contents give equal text whatever order they
    // were added in.
    for (const auto& [slot, filter] : _working.filters) {
      text += "filter " + std::to_string(slot) + " " + filter + "\n";
    }
    return platform::writePrivateFile(_state, text);
  }
  void abort() override { _note("abort"); }

  Result<bool> hasSublayer() override { return _working.sublayer; }
  MaybeError addSublayer() override {
    _note("add sublayer");
    _working.sublayer = true;
    return std::nullopt;
  }
  MaybeError deleteSublayer() override {
    _note("delete sublayer");
    _working.sublayer = false;
    return std::nullopt;
  }
  Result<bool> hasFilter(int slot) override { return _working.filters.contains(slot); }
  MaybeError addFilter(int slot, const PacketFilter& filter) override {
    std::error_code ignored;
    // Looked up on every call, so creating or removing the file beside the log switches refusal
    // while running. A refused filter leaves the working copy unchanged.
    if (std::filesystem::exists(std::filesystem::path(_log).replace_extension(".refuse"),
                                ignored)) {
      _note("refuse filter " + std::to_string(slot));
      return Error{"the double refuses the filter"};
    }
    _note("add filter " + std::to_string(slot) + " " + describe(filter));
    _working.filters[slot] = describe(filter);
    return std::nullopt;
  }
  MaybeError deleteFilter(int slot) override {
    _note("delete filter " + std::to_string(slot));
    _working.filters.erase(slot);
    return std::nullopt;
  }

 private:
  _Placed _load() const {
    _Placed placed;
    const auto text = platform::readFile(_state);
    // An unreadable state file counts as nothing placed.
    if (!text.ok()) return placed;
    std::istringstream lines(text.value());
    std::string word;
    while (lines >> word) {
      if (word == "sublayer") {
        placed.sublayer = true;
        continue;
      }
      int slot = 0;
      std::string rest;
      lines >> slot;
      std::getline(lines, rest);
      // For "filter 3 x" the rest is " x"; dropping the separating space gives back "x" for slot
      // 3.
      placed.filters[slot] = rest.substr(1);
    }
    return placed;
  }

  void _note(const std::string& line) const {
    // The temporary stream closes at the end of the statement, so each line is written out before
    // the engine goes on.
    std::ofstream(_log, std::ios::app | std::ios::binary) << line << "\n";
  }

  static std::string _tunnelService() {
    auto manager = platform::openServiceManager();
    if (!manager.ok()) return "unknown";
    auto service = manager.value()->openService(tunnelServiceName);
    if (!service.ok()) return "absent";
    const auto status = service.value()->status();
    if (!status.ok()) return "unknown";
    switch (status.value().state) {
      case platform::ServiceState::stopped:
        return "stopped";
      case platform::ServiceState::running:
        return "running";
      default:
        return "pending";
    }
  }

  // Declaration order matters: _state derives from _log, and _load() reads _state to fill
  // _working.
  std::filesystem::path _log, _state;
  _Placed _working;
};

}  // namespace

EngineOpened openRecordingFilterEngine(const std::filesystem::path& log) {
  return {.engine = std::make_unique<_RecordingEngine>(log)};
}

}  // namespace kivo::daemon
