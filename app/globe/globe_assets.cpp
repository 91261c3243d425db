#include "globe/globe_assets.h"

namespace kivo {

// Nothing to load until the globe draws textures.
QCoro::Task<> GlobeAssets::load() { co_return; }

}  // namespace kivo
