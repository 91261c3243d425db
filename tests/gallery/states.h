#pragma once

class QWidget;

namespace kivo::gallery {

// Puts a control into a state the way a user would, with the events the pointer sends.
void hover(QWidget& widget);
void press(QWidget& widget);
// Runs the event loop for `ms`, so that what was shown is drawn.
void settle(int ms = 80);

}  // namespace kivo::gallery
