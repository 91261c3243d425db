/*
 * Puts the number on the clipboard at a tap and shows a check until a single-shot timer brings the
 * copy glyph back. The tap and the timeout both go through _setCopied, which keeps the flag and
 * the chip's content in step.
 */
#include "screens/number/copy_chip.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include "theme/kv.h"

namespace kivo {

CopyChip::CopyChip(QString number, QWidget* parent)
    : GlyphChip({QStringLiteral("Copy"), QStringLiteral("Copied")}, parent),
      _number(std::move(number)),
      _reset(new QTimer(this)) {
  setLabel(QStringLiteral("Copy the number"));
  _reset->setSingleShot(true);
  _reset->setInterval(copiedMs);
  // The timer belongs to the chip: when the chip goes, so does the pending reset.
  connect(_reset, &QTimer::timeout, this, [this] { _setCopied(false); });
  setOnTap([this] { _copy(); });
  _setCopied(false);
}

void CopyChip::_copy() {
  QGuiApplication::clipboard()->setText(_number);
  _setCopied(true);
  // Starting a running timer restarts it, so a second tap after 1000 ms keeps "Copied" up until
  // 2600 ms.
  _reset->start();
}

void CopyChip::_setCopied(bool copied) {
  _copied = copied;
  if (copied) {
    setContent(QStringLiteral("check"), Kv::mint, QStringLiteral("Copied"));
  } else {
    setContent(QStringLiteral("copy"), Kv::ink, QStringLiteral("Copy"));
  }
}

}  // namespace kivo
