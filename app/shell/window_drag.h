#pragma once

class QWidget;

namespace kivo {

// Moves `window` with the pointer while its button stays down, as the title bar would: the
// window manager's own move when it offers one, else by following the pointer.
void dragWindow(QWidget& window);

}  // namespace kivo
