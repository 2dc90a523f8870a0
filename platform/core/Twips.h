#pragma once

#include <QRect>

namespace platform {

// Window layouts are given in twips; on screen a pixel counts 15 of them.
constexpr int TwipsToPixels(int twips) {
    return twips / 15;
}
constexpr int PixelsToTwips(int pixels) {
    return pixels * 15;
}

// A place given as left, top, width and height in twips, in pixels.
constexpr QRect TwipsToPixels(const QRect& twips) {
    return QRect(TwipsToPixels(twips.x()), TwipsToPixels(twips.y()), TwipsToPixels(twips.width()),
                 TwipsToPixels(twips.height()));
}

}  // namespace platform
