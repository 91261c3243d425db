/*
 * Turns an icon file into a QIcon: the file is read whole, its directory becomes a list of views
 * on the stored pictures, plain 32-bit bitmaps are decoded by hand and the rest go to Qt's reader.
 * The views own nothing, so the file's bytes must outlive them unchanged. The check for an icon
 * file walks the same directory but decodes no picture.
 */
#include "shell/ico_icon.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QtEndian>
#include <cstring>
#include <vector>

namespace kivo {

namespace {

struct IcoPicture {
  int side;  // width in pixels, as the directory lists it
  QByteArrayView bytes;
};

// Does no bounds check, so callers compare sizes first. The offset need not be aligned for T.
template <typename T>
T littleEndianAt(QByteArrayView bytes, qsizetype offset) {
  return qFromLittleEndian<T>(bytes.data() + offset);
}

// The pictures an icon file's directory lists; none when it is no icon file or an entry
// points outside it.
std::vector<IcoPicture> picturesOf(QByteArrayView file) {
  constexpr qsizetype headerSize = 6, entrySize = 16;
  if (file.size() < headerSize || littleEndianAt<quint16>(file, 0) != 0 ||
      littleEndianAt<quint16>(file, 2) != 1)
    return {};
  const qsizetype count = littleEndianAt<quint16>(file, 4);
  if (file.size() < headerSize + entrySize * count) return {};
  std::vector<IcoPicture> pictures;
  for (qsizetype i = 0; i < count; ++i) {
    const qsizetype entry = headerSize + entrySize * i;
    const qsizetype size = littleEndianAt<quint32>(file, entry + 8);
    const qsizetype offset = littleEndianAt<quint32>(file, entry + 12);
    // Compares by subtraction: in a file of 1000 bytes, offset 900 leaves 100, so a size of 200 is
    // refused. One bad entry drops the whole list, which keeps list positions equal to directory
    // positions, as icoIcon needs.
    if (offset > file.size() || size > file.size() - offset) return {};
    // The width is a single byte in which 0 stands for 256. Without the unsigned cast, widths from
    // 128 up could turn negative.
    const auto side = static_cast<uchar>(file[entry]);
    pictures.push_back({side ? side : 256, file.sliced(offset, size)});
  }
  return pictures;
}

// A picture stored as a 32-bit bitmap: its header, the rows bottom-up in BGRA, then the AND
// mask, which the alpha channel makes redundant. A null image for any other kind.
QImage bitmapOf(QByteArrayView picture) {
  constexpr qsizetype headerSize = 40;
  if (picture.size() < headerSize || littleEndianAt<quint32>(picture, 0) != headerSize) return {};
  const qint32 width = littleEndianAt<qint32>(picture, 4);
  const qint32 doubledHeight = littleEndianAt<qint32>(picture, 8);
  const quint16 bitsPerPixel = littleEndianAt<quint16>(picture, 14);
  const quint32 compression = littleEndianAt<quint32>(picture, 16);
  // The stored height counts the colour rows and the mask together, so a picture 32 wide must say
  // 64. Pictures that are not square get a null image here and are left to Qt's reader.
  if (width <= 0 || width > 256 || doubledHeight != 2 * width || bitsPerPixel != 32 ||
      compression != 0)
    return {};
  const qint32 height = width;
  const qsizetype rowSize = qsizetype(width) * 4;
  if (picture.size() - headerSize < rowSize * height) return {};
  QImage image(width, height, QImage::Format_ARGB32);
  for (qint32 y = 0; y < height; ++y) {
    const char* row = picture.data() + headerSize + rowSize * (height - 1 - y);
    uchar* line = image.scanLine(y);
    for (qint32 x = 0; x < width; ++x) {
      const auto* bgra = reinterpret_cast<const uchar*>(row + 4 * x);
      reinterpret_cast<QRgb*>(line)[x] = qRgba(bgra[2], bgra[1], bgra[0], bgra[3]);
    }
  }
  return image;
}

QByteArray contentOf(const QString& path) {
  // A file that cannot be opened gives empty bytes, which picturesOf takes for no icon file.
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

QIcon icoIcon(const QString& path, int largest) {
  QByteArray file = contentOf(path);
  const std::vector<IcoPicture> pictures = picturesOf(file);
  QIcon icon;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    // Skipped before decoding, so an oversized picture never wakes Qt's reader.
    if (pictures[i].side > largest) continue;
    QImage image = bitmapOf(pictures[i].bytes);
    if (image.isNull()) {
      QBuffer buffer(&file);
      QImageReader reader(&buffer, "ico");
      // Relies on i being the picture's place in the directory. A failed jump or read leaves the
      // image null, and the icon goes without that size.
      if (reader.jumpToImage(static_cast<int>(i))) reader.read(&image);
    }
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

bool isIcoFile(const QString& path) {
  return !picturesOf(contentOf(path)).empty();
}

}  // namespace kivo
