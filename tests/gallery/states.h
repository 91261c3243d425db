#pragma once

class QWidget;

namespace kivo::gallery {

// Puts a control into a state the way a user would, with the events the pointer sends.
void hover(QWidget& widget);
void press(QWidget& widget);

}  // namespace kivo::gallery
