#pragma once

class QWidget;

namespace forms {

// Keeps the frame of the window `window` inside the available area of its
// screen (the screen less its panels and docks) each time it is shown: the
// window keeps its size and place where they fit, is moved in where it would
// reach past an edge, and is shrunk only where it is larger than that area.
void KeepInsideScreen(QWidget& window);

}  // namespace forms
