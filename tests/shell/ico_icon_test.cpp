#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QTemporaryDir>
#include <QtEndian>
#include <map>

#include "shell/ico_icon.h"
#include "support/test_files.h"

namespace kivo {
namespace {

using namespace Qt::StringLiterals;

const QString brand = QStringLiteral(KIVO_DIST_DIR "/data/assets/brand/");

// Every picture of the file as Qt's own ICO reader decodes it, by width.
std::map<int, QImage> picturesByQt(const QString& path) {
  std::map<int, QImage> pictures;
  QImageReader reader(path, "ico");
  do {
    QImage image;
    if (!reader.read(&image)) break;
    // As an icon keeps it: a pixmap.
    pictures[image.width()] =
        QPixmap::fromImage(image).toImage().convertToFormat(QImage::Format_ARGB32);
  } while (reader.jumpToNextImage());
  return pictures;
}

QImage pictureOf(const QIcon& icon, int side) {
  return icon.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The icons the build makes: each picture as Qt's ICO reader sees it, pixel for pixel, with
// or without a largest size.
TEST(IcoIcon, ReadsTheBuiltIconsAsQtDoes) {
  for (const QString& name : {u"tray_off"_s, u"tray_busy"_s, u"tray_on"_s, u"kivo"_s}) {
    SCOPED_TRACE(name.toStdString());
    const QString path = brand + name + u".ico"_s;
    const std::map<int, QImage> expected = picturesByQt(path);
    ASSERT_EQ(expected.size(), 6u);
    EXPECT_TRUE(isIcoFile(path));

    const QIcon all = icoIcon(path);
    QList<int> sides;
    for (const QSize size : all.availableSizes()) sides << size.width();
    std::sort(sides.begin(), sides.end());
    EXPECT_EQ(sides, (QList<int>{16, 24, 32, 48, 64, 256}));
    for (const auto& [side, picture] : expected) {
      SCOPED_TRACE(side);
      EXPECT_EQ(pictureOf(all, side), picture);
    }

    const QIcon small = icoIcon(path, 64);
    EXPECT_EQ(small.availableSizes().size(), 5);
    EXPECT_EQ(pictureOf(small, 24), expected.at(24));
  }
}

// Little-endian fields as an icon file lays them out.
QByteArray le16(int value) {
  QByteArray bytes(2, '\0');
  qToLittleEndian<quint16>(static_cast<quint16>(value), bytes.data());
  return bytes;
}
QByteArray le32(qint64 value) {
  QByteArray bytes(4, '\0');
  qToLittleEndian<quint32>(static_cast<quint32>(value), bytes.data());
  return bytes;
}

// A 32-bit bitmap picture of `side` pixels filled with `colour`, with its header as given.
QByteArray bitmap(int side, QRgb colour, int heightField = -1, int bits = 32) {
  QByteArray bytes = le32(40) + le32(side) + le32(heightField < 0 ? 2 * side : heightField) +
                     le16(1) + le16(bits) + QByteArray(24, '\0');
  for (int i = 0; i < side * side; ++i) {
    bytes += char(qBlue(colour));
    bytes += char(qGreen(colour));
    bytes += char(qRed(colour));
    bytes += char(qAlpha(colour));
  }
  return bytes + QByteArray(((side + 31) / 32) * 4 * side, '\0');
}

// An icon file of the pictures, each listed with its side; `offsetShift` moves where the
// directory says the last picture starts.
QByteArray icoOf(const QList<std::pair<int, QByteArray>>& pictures, qint64 offsetShift = 0) {
  QByteArray directory = le16(0) + le16(1) + le16(static_cast<int>(pictures.size()));
  QByteArray data;
  qint64 offset = 6 + 16 * pictures.size();
  for (qsizetype i = 0; i < pictures.size(); ++i) {
    const auto& [side, bytes] = pictures[i];
    const qint64 shift = i + 1 == pictures.size() ? offsetShift : 0;
    directory += char(side % 256) + QByteArray(1, char(side % 256)) + QByteArray(2, '\0') +
                 le16(1) + le16(32) + le32(bytes.size()) + le32(offset + shift);
    offset += bytes.size();
    data += bytes;
  }
  return directory + data;
}

// Files no build of ours makes: a broken directory is no icon at all; a picture that is not
// a 32-bit bitmap of its size is read as Qt's ICO reader reads it, and the others stay.
TEST(IcoIcon, BrokenFilesGiveNoPicturesAndNoCrash) {
  QTemporaryDir folder;
  const QRgb mint = qRgba(0x8e, 0xe6, 0xc6, 0xff);
  const QByteArray good = bitmap(16, mint);
  const QByteArray whole = icoOf({{16, good}});
  struct Case {
    const char* what;
    QByteArray file;
    bool isIco;
  };
  const Case cases[] = {
      {"a whole file", whole, true},
      {"empty", QByteArray(), false},
      {"shorter than its header", whole.left(5), false},
      {"a cursor file", le16(0) + le16(2) + whole.mid(4), false},
      {"directory cut short", whole.left(6 + 15), false},
      {"picture cut short", whole.chopped(1), false},
      {"picture placed past the end", icoOf({{16, good}}, 1), false},
      {"picture placed far away", icoOf({{16, good}}, 0x7fffffffLL), false},
      {"a 24-bit bitmap", icoOf({{16, good}, {24, bitmap(24, mint, -1, 24)}}), true},
      {"height not doubled", icoOf({{16, good}, {24, bitmap(24, mint, 24)}}), true},
      {"pixels cut short", icoOf({{16, good}, {24, bitmap(24, mint).left(40 + 24 * 24 * 4 - 1)}}),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = folder.filePath(QString::fromLatin1(c.what) + u".ico"_s);
    ASSERT_TRUE(test::writeFile(path, c.file));
    EXPECT_EQ(isIcoFile(path), c.isIco);
    QList<int> sides, expected;
    for (const QSize size : icoIcon(path).availableSizes()) sides << size.width();
    if (c.isIco) {
      for (const auto& [side, picture] : picturesByQt(path)) expected << side;
    }
    std::sort(sides.begin(), sides.end());
    EXPECT_EQ(sides, expected);
    if (c.isIco) {
      ASSERT_TRUE(sides.contains(16));
      EXPECT_EQ(pictureOf(icoIcon(path), 16).pixel(8, 8), mint);
    }
  }
  EXPECT_FALSE(isIcoFile(folder.filePath(u"missing.ico"_s)));
  EXPECT_TRUE(icoIcon(folder.filePath(u"missing.ico"_s)).isNull());
}

}  // namespace
}  // namespace kivo
