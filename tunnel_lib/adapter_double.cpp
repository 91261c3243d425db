// The network adapter library's double, laid beside the tunnel library's double as wireguard.dll
// lies beside WireGuard's tunnel.dll. The tunnel double carries no traffic and loads nothing
// from it: the daemon only asks that it is there.
extern "C" __declspec(dllexport) int kivoAdapterDouble() {
  return 1;
}
