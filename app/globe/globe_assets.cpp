#include "globe/globe_assets.h"

#include <QFile>
#include <future>
#include <optional>

#include "globe/globe_program.h"
#include "theme/asset_folder.h"

namespace kivo {

namespace {

std::optional<QByteArray> readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

// The first frame of the image in the file, or a null image; safe on any thread.
QImage decodeFile(const QString& path) {
  const std::optional<QByteArray> bytes = readFile(path);
  if (!bytes) return {};
  return QImage::fromData(*bytes);
}

std::future<QImage> decodeAsset(const QString& key) {
  return std::async(std::launch::async, decodeFile, AssetFolder::path(key));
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
  // The two images decode side by side; they are taken in order, so the first failure still
  // ends the loading.
  std::future<QImage> dayImage;
  std::future<QImage> dataImage;
  if (day.isNull()) dayImage = decodeAsset(QStringLiteral("assets/earth/day.jpg"));
  if (data.isNull()) dataImage = decodeAsset(QStringLiteral("assets/earth/data.png"));
  if (dayImage.valid()) day = dayImage.get();
  if (day.isNull()) co_return;
  if (dataImage.valid()) data = dataImage.get();
  if (data.isNull()) co_return;
  if (!program) {
    const std::optional<QByteArray> source =
        readFile(AssetFolder::path(QStringLiteral("shaders/globe.frag")));
    if (source) program = GlobeProgram::compile(*source, day, data);
  }
  co_return;
}

}  // namespace kivo
