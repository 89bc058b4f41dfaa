#pragma once

#include <QPixmap>

namespace wadrin {

// The picture of the close button: a white cross on a red disc, 32 x 32 pixels, 24-bit colour.
QPixmap closeButtonPicture();

}  // namespace wadrin
