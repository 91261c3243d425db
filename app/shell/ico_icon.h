#pragma once

#include <QIcon>
#include <QString>
#include <limits>

namespace kivo {

// The icon of an .ico file with its pictures up to `largest` pixels wide; a null icon when the
// file is missing or no icon file. 32-bit bitmaps are read here: any decoder of Qt's, even the
// built-in PNG one, first loads every image plugin, which costs a start in the tray more than
// all else its icon needs. Other pictures go through Qt's ICO reader.
QIcon icoIcon(const QString& path, int largest = std::numeric_limits<int>::max());

// Whether `path` is an icon file that lists at least one picture.
bool isIcoFile(const QString& path);

}  // namespace kivo
