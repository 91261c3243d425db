#include "globe/globe_assets.h"

#include <qcoro/qcorofuture.h>
#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <optional>

#include "globe/globe_program.h"
#include "os/free_memory.h"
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

// Decodes on Qt's thread pool; the UI thread awaits the future and goes on meanwhile.
QFuture<QImage> decodeAsset(const QString& key) {
  auto promise = std::make_shared<QPromise<QImage>>();
  QFuture<QImage> future = promise->future();
  promise->start();
  QThreadPool::globalInstance()->start([promise, path = AssetFolder::path(key)] {
    promise->addResult(decodeFile(path));
    promise->finish();
  });
  return future;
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
  // Once tried, the images are gone: on the GPU, or of no use without OpenGL.
  if (_programTried) co_return;
  // The two images decode side by side, and a fill that starts while another runs waits for
  // the same decoding. They are taken in order, so the first failure still ends the loading.
  if (day.isNull() && !_decodingDay.isValid())
    _decodingDay = decodeAsset(QStringLiteral("assets/earth/day.jpg"));
  if (data.isNull() && !_decodingData.isValid())
    _decodingData = decodeAsset(QStringLiteral("assets/earth/data.png"));
  co_await _take(_decodingDay, day);
  if (day.isNull()) co_return;
  co_await _take(_decodingData, data);
  if (data.isNull()) co_return;
  if (source.isEmpty())
    source =
        readFile(AssetFolder::path(QStringLiteral("shaders/globe.frag"))).value_or(QByteArray());
}

QCoro::Task<> GlobeAssets::_take(QFuture<QImage>& decoding, QImage& slot) {
  if (!decoding.isValid()) co_return;
  const QFuture<QImage> waited = decoding;
  QImage image = co_await waited;
  // A failed decoding is tried again by the next fill.
  decoding = {};
  if (slot.isNull() && !_programTried) slot = std::move(image);
}

std::shared_ptr<GlobeProgram> GlobeAssets::program() {
  if (_program || _programTried || !complete()) return _program;
  _programTried = true;
  _program = GlobeProgram::compile(source, day, data);
  // On the GPU now; without OpenGL they are of no use either, as the globe stays plain. What
  // they and the shader's compiler took goes back to the system.
  day = {};
  data = {};
  returnFreeMemory();
  return _program;
}

}  // namespace kivo
