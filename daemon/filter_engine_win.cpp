/*
 * Carries out the FilterEngine operations through the Windows Filtering Platform. Opening loads
 * the calls from the system library, starts a session and hands both to an engine object, which
 * closes the session when it is destroyed. Filters are known by slot numbers that map to fixed
 * keys, so a later process can find and delete what an earlier one added. The sublayer has to
 * exist before a filter is added to it, and changes that belong together go between begin and
 * commit, or are dropped by abort.
 */
#include "daemon/filter_engines.h"

#include <fwpmu.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <array>

#include "daemon/wfp_keys_win.h"
#include "platform/windows_api_win.h"

namespace kivo::daemon {

namespace {

using platform::systemError;

// Loaded at run time, from System32 only: an export that is missing (as some are in Wine's
// library) is then an error rather than the end of the process.
struct _Calls {
  // decltype takes only the type from the SDK's declaration and never uses the function, so these
  // members create no import of the library.
  decltype(&FwpmEngineOpen0) engineOpen;
  decltype(&FwpmEngineClose0) engineClose;
  decltype(&FwpmTransactionBegin0) transactionBegin;
  decltype(&FwpmTransactionCommit0) transactionCommit;
  decltype(&FwpmTransactionAbort0) transactionAbort;
  decltype(&FwpmSubLayerGetByKey0) subLayerGetByKey;
  decltype(&FwpmSubLayerAdd0) subLayerAdd;
  decltype(&FwpmSubLayerDeleteByKey0) subLayerDeleteByKey;
  decltype(&FwpmFilterGetByKey0) filterGetByKey;
  decltype(&FwpmFilterAdd0) filterAdd;
  decltype(&FwpmFilterDeleteByKey0) filterDeleteByKey;
  decltype(&FwpmFreeMemory0) freeMemory;
  decltype(&FwpmGetAppIdFromFileName0) getAppIdFromFileName;
};

// Looks up one export and stores it, null when absent. Only the first absent name is kept in
// `missing`, so the lookups can run on without a check after each.
template <class Call>
bool _find(HMODULE library, const char* name, Call& call, std::string& missing) {
  call = reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(library, name)));
  if (!call && missing.empty()) missing = name;
  return call != nullptr;
}

// The calls, or the name of the first that is missing.
std::optional<_Calls> _load(std::string& missing) {
  // The handle is not released after a successful load: the pointers taken from the library are
  // valid only while it stays loaded.
  HMODULE library = LoadLibraryExW(L"fwpuclnt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!library) {
    missing = "fwpuclnt.dll";
    return std::nullopt;
  }
  _Calls calls{};
  _find(library, "FwpmEngineOpen0", calls.engineOpen, missing);
  _find(library, "FwpmEngineClose0", calls.engineClose, missing);
  _find(library, "FwpmTransactionBegin0", calls.transactionBegin, missing);
  _find(library, "FwpmTransactionCommit0", calls.transactionCommit, missing);
  _find(library, "FwpmTransactionAbort0", calls.transactionAbort, missing);
  _find(library, "FwpmSubLayerGetByKey0", calls.subLayerGetByKey, missing);
  _find(library, "FwpmSubLayerAdd0", calls.subLayerAdd, missing);
  _find(library, "FwpmSubLayerDeleteByKey0", calls.subLayerDeleteByKey, missing);
  _find(library, "FwpmFilterGetByKey0", calls.filterGetByKey, missing);
  _find(library, "FwpmFilterAdd0", calls.filterAdd, missing);
  _find(library, "FwpmFilterDeleteByKey0", calls.filterDeleteByKey, missing);
  _find(library, "FwpmFreeMemory0", calls.freeMemory, missing);
  _find(library, "FwpmGetAppIdFromFileName0", calls.getAppIdFromFileName, missing);
  // All or nothing: a table that is returned has no null pointer, so the engine calls through it
  // without checks.
  if (!missing.empty()) return std::nullopt;
  return calls;
}

// Puts the slot in the last byte of the base key: slot 3 gives the base with Data4[7] = 3. Only 0
// to 255 stay distinct, as 256 would give the key of slot 0 again.
GUID _filterKey(int slot) {
  GUID key = wfp::kivoFilterBase;
  key.Data4[7] = static_cast<unsigned char>(slot);
  return key;
}

const GUID& _layerKey(FilterLayer layer) {
  switch (layer) {
    case FilterLayer::connect4:
      return wfp::layerAleAuthConnectV4;
    case FilterLayer::accept4:
      return wfp::layerAleAuthRecvAcceptV4;
    case FilterLayer::connect6:
      return wfp::layerAleAuthConnectV6;
    case FilterLayer::accept6:
      break;
  }
  return wfp::layerAleAuthRecvAcceptV6;
}

// The engine's form of the conditions; the IPv6 addresses and program names they point to
// live here too.
class _Conditions {
 public:
  // Keeps a reference, so the table must outlive this object; the destructor still needs it to
  // free the program names.
  explicit _Conditions(const _Calls& calls) : _calls(calls) {}
  ~_Conditions() {
    for (auto* program : _programs) _calls.freeMemory(reinterpret_cast<void**>(&program));
  }
  // A copy would free the same program names twice, and its IPv6 conditions would point into the
  // object it was copied from.
  _Conditions(const _Conditions&) = delete;
  _Conditions& operator=(const _Conditions&) = delete;

  // Translates one condition and appends it. On an error nothing is appended, and program names
  // obtained earlier remain owned here until destruction.
  MaybeError add(const FilterCondition& condition) {
    FWPM_FILTER_CONDITION0 made{};
    made.matchType = FWP_MATCH_EQUAL;
    switch (condition.field) {
      case FilterField::loopback:
        made.fieldKey = wfp::conditionFlags;
        // Asks only that the loopback flag is among those set; an equal match would fail as soon
        // as the traffic carried another flag too.
        made.matchType = FWP_MATCH_FLAGS_ALL_SET;
        made.conditionValue.type = FWP_UINT32;
        made.conditionValue.uint32 = FWP_CONDITION_FLAG_IS_LOOPBACK;
        break;
      case FilterField::localAddress:
      case FilterField::remoteAddress: {
        made.fieldKey = condition.field == FilterField::localAddress
                            ? wfp::conditionIpLocalAddress
                            : wfp::conditionIpRemoteAddress;
        in_addr v4{};
        if (inet_pton(AF_INET, condition.text.c_str(), &v4) == 1) {
          made.conditionValue.type = FWP_UINT32;
          made.conditionValue.uint32 = ntohl(v4.s_addr);  // the engine's are in host order
        } else if (_used < _v6.size() &&
                   inet_pton(AF_INET6, condition.text.c_str(), _v6[_used].byteArray16) == 1) {
          made.conditionValue.type = FWP_BYTE_ARRAY16_TYPE;
          // The slot counts as used only after a successful parse, so a failed one leaves it free.
          made.conditionValue.byteArray16 = &_v6[_used++];
        } else {
          return Error{"not an address for the packet filter: " + condition.text};
        }
        break;
      }
      case FilterField::protocol:
        made.fieldKey = wfp::conditionIpProtocol;
        made.conditionValue.type = FWP_UINT8;
        made.conditionValue.uint8 = static_cast<UINT8>(condition.number);
        break;
      case FilterField::localPort:
      case FilterField::remotePort:
        made.fieldKey = condition.field == FilterField::localPort ? wfp::conditionIpLocalPort
                                                                  : wfp::conditionIpRemotePort;
        made.conditionValue.type = FWP_UINT16;
        // Passed on unswapped, because the engine compares ports in host order as well.
        made.conditionValue.uint16 = condition.number;
        break;
      case FilterField::application: {
        // The engine names programs by their device path, which it makes from the file's.
        FWP_BYTE_BLOB* program = nullptr;
        const DWORD code =
            _calls.getAppIdFromFileName(platform::toWide(condition.text).c_str(), &program);
        if (code != ERROR_SUCCESS) return systemError(code, "FwpmGetAppIdFromFileName0");
        // Recorded at once, so that the destructor frees it even if a later condition fails.
        _programs.push_back(program);
        made.fieldKey = wfp::conditionAleAppId;
        made.conditionValue.type = FWP_BYTE_BLOB_TYPE;
        made.conditionValue.byteBlob = program;
        break;
      }
    }
    _made.push_back(made);
    return std::nullopt;
  }

  // The conditions hold pointers into this object, so it must stay alive until the engine call
  // that uses them has returned.
  std::vector<FWPM_FILTER_CONDITION0>& made() { return _made; }

 private:
  const _Calls& _calls;
  std::vector<FWPM_FILTER_CONDITION0> _made;
  std::vector<FWP_BYTE_BLOB*> _programs;
  // An array, not a growing vector, because conditions point at its elements and these must not
  // move. It holds four IPv6 addresses for one filter; `add` refuses a fifth.
  std::array<FWP_BYTE_ARRAY16, 4> _v6{};
  size_t _used = 0;
};

// Owns the session handle and its own copy of the call table, so it does not depend on the locals
// of the function that opened it.
class _WindowsEngine : public FilterEngine {
 public:
  _WindowsEngine(const _Calls& calls, HANDLE engine) : _calls(calls), _engine(engine) {}
  ~_WindowsEngine() override { _calls.engineClose(_engine); }

  MaybeError begin() override {
    // Flags of 0 ask for a read-write transaction. Its changes take effect together at commit, so
    // no traffic meets a half-built set of filters.
    return _check(_calls.transactionBegin(_engine, 0), "FwpmTransactionBegin0");
  }
  MaybeError commit() override {
    return _check(_calls.transactionCommit(_engine), "FwpmTransactionCommit0");
  }
  void abort() override { _calls.transactionAbort(_engine); }

  Result<bool> hasSublayer() override {
    FWPM_SUBLAYER0* found = nullptr;
    const DWORD code = _calls.subLayerGetByKey(_engine, &wfp::kivoSublayer, &found);
    return _present(code, found, static_cast<DWORD>(FWP_E_SUBLAYER_NOT_FOUND),
                    "FwpmSubLayerGetByKey0");
  }

  MaybeError addSublayer() override {
    FWPM_SUBLAYER0 sublayer{};
    sublayer.subLayerKey = wfp::kivoSublayer;
    sublayer.displayData.name = const_cast<wchar_t*>(L"Kivo");
    sublayer.displayData.description =
        const_cast<wchar_t*>(L"Nothing but the tunnel while Kivo is connected");
    // The engine refuses a filter that would outlive its sublayer, so persistent filters need a
    // persistent sublayer.
    sublayer.flags = wfp::sublayerFlagPersistent;
    // Above every other sublayer: a permit elsewhere does not lift our block.
    sublayer.weight = 0xffff;
    return _check(_calls.subLayerAdd(_engine, &sublayer, nullptr), "FwpmSubLayerAdd0");
  }

  // The filters in the sublayer have to be deleted first: the engine refuses to delete one that is
  // still referred to.
  MaybeError deleteSublayer() override {
    return _check(_calls.subLayerDeleteByKey(_engine, &wfp::kivoSublayer),
                  "FwpmSubLayerDeleteByKey0");
  }

  Result<bool> hasFilter(int slot) override {
    const GUID key = _filterKey(slot);
    FWPM_FILTER0* found = nullptr;
    const DWORD code = _calls.filterGetByKey(_engine, &key, &found);
    return _present(code, found, static_cast<DWORD>(FWP_E_FILTER_NOT_FOUND), "FwpmFilterGetByKey0");
  }

  // Builds the whole filter before the engine is asked, so a condition that cannot be translated
  // adds nothing. The engine joins conditions on different fields with "and", and several on the
  // same field with "or".
  MaybeError addFilter(int slot, const PacketFilter& filter) override {
    _Conditions conditions(_calls);
    for (const auto& condition : filter.conditions) {
      if (auto error = conditions.add(condition)) return error;
    }
    // A named local, because the filter keeps only a pointer to the text until the add call
    // returns.
    const std::wstring description = platform::toWide(describe(filter));
    FWPM_FILTER0 made{};
    made.filterKey = _filterKey(slot);
    made.displayData.name = const_cast<wchar_t*>(L"Kivo");
    made.displayData.description = const_cast<wchar_t*>(description.c_str());
    made.flags = wfp::filterFlagPersistent;
    made.layerKey = _layerKey(filter.layer);
    made.subLayerKey = wfp::kivoSublayer;
    // Within the sublayer the heaviest filter that matches decides: every permit outweighs
    // the block.
    made.weight.type = FWP_UINT8;
    // A UINT8 weight picks one of the ranges 0 to 15, so permits and blocks take the two ends,
    // whatever order they are added in.
    made.weight.uint8 = filter.permit ? 15 : 0;
    made.numFilterConditions = static_cast<UINT32>(conditions.made().size());
    // Without conditions a filter matches everything at its layer, which makes such a block the
    // catch-all under the permits.
    made.filterCondition = conditions.made().empty() ? nullptr : conditions.made().data();
    made.action.type = filter.permit ? FWP_ACTION_PERMIT : FWP_ACTION_BLOCK;
    // The engine's own id is not kept; later calls find the filter by the key of its slot.
    UINT64 id = 0;
    return _check(_calls.filterAdd(_engine, &made, nullptr, &id), "FwpmFilterAdd0");
  }

  MaybeError deleteFilter(int slot) override {
    const GUID key = _filterKey(slot);
    return _check(_calls.filterDeleteByKey(_engine, &key), "FwpmFilterDeleteByKey0");
  }

 private:
  static MaybeError _check(DWORD code, std::string_view call) {
    if (code == ERROR_SUCCESS) return std::nullopt;
    return systemError(code, call);
  }

  // Turns a lookup into present, absent or failed. The engine allocates the object it found, so it
  // is freed here at once; only `notFound` means absent, and any other code is an error, not a
  // "no".
  template <class Object>
  Result<bool> _present(DWORD code, Object* found, DWORD notFound, std::string_view call) {
    if (found) _calls.freeMemory(reinterpret_cast<void**>(&found));
    if (code == ERROR_SUCCESS) return true;
    if (code == notFound) return false;
    return systemError(code, call);
  }

  _Calls _calls;
  HANDLE _engine;
};

}  // namespace

// Gives either an engine or a failure. `noEngine` sets apart a system whose filtering cannot be
// used at all, such as one lacking an export, from an engine that exists but could not be opened.
EngineOpened openWindowsFilterEngine() {
  std::string missing;
  const auto calls = _load(missing);
  if (!calls) {
    return {.failure = Error{"the packet filter engine lacks " + missing}, .noEngine = true};
  }
  FWPM_SESSION0 session{};
  session.displayData.name = const_cast<wchar_t*>(L"Kivo");
  // Not a dynamic session: its objects would go with this process, and a manager that
  // restarts or crashes would leave the PC open. Nor static objects, which go when the base
  // filtering engine restarts. Ours are persistent: they outlive the process and the boot (the
  // PC stays closed until the manager starts), and the manager's first start in a boot removes
  // them.
  session.txnWaitTimeoutInMSec = 15000;  // another's transaction is waited for, not failed
  HANDLE engine = nullptr;
  const DWORD code = calls->engineOpen(nullptr, RPC_C_AUTHN_WINNT, nullptr, &session, &engine);
  if (code != ERROR_SUCCESS) {
    // An engine that cannot filter at all (Wine's) holds nothing either.
    return {.failure = systemError(code, "FwpmEngineOpen0"),
            .noEngine = code == RPC_S_CANNOT_SUPPORT || code == ERROR_NOT_SUPPORTED};
  }
  return {.engine = std::make_unique<_WindowsEngine>(*calls, engine)};
}

}  // namespace kivo::daemon
