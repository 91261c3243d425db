#pragma once

class QWidget;

namespace kivo {

// The main window's style, set once before it is first shown: frameless, see-through outside
// the frame the root control draws, fixed in size, not maximizable, without the system's
// shadow, always on top.
void applyWindowStyle(QWidget& window);

}  // namespace kivo
