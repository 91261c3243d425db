#include "globe/globe_assets.h"

#include <QFile>
#include <optional>

#include "globe/globe_program.h"
#include "theme/asset_folder.h"

namespace kivo {

namespace {

std::optional<QByteArray> readAsset(const QString& key) {
  QFile file(AssetFolder::path(key));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

// The first frame of the image, or a null image.
QImage image(const QString& key) {
  const std::optional<QByteArray> bytes = readAsset(key);
  if (!bytes) return {};
  return QImage::fromData(*bytes);
}

}  // namespace

GlobeAssets& GlobeAssets::shared() {
  // Never unloaded: GPU objects must not be torn down after the application object, so the
  // process's set lives until the process ends.
  static GlobeAssets* assets = new GlobeAssets;
  return *assets;
}

QCoro::Task<> GlobeAssets::load() {
  return shared().fill();
}

QCoro::Task<> GlobeAssets::fill() {
  if (day.isNull()) day = image(QStringLiteral("assets/earth/day.jpg"));
  if (day.isNull()) co_return;
  if (data.isNull()) data = image(QStringLiteral("assets/earth/data.png"));
  if (data.isNull()) co_return;
  if (!program) {
    const std::optional<QByteArray> source = readAsset(QStringLiteral("shaders/globe.frag"));
    if (source) program = GlobeProgram::compile(*source, day, data);
  }
  co_return;
}

}  // namespace kivo
