#pragma once
// The style's standard icons, decoded once per style. A style builds each icon afresh from
// its image files at every request, and a screen shows dozens of them as it opens.
#include <QIcon>
#include <QStyle>

class QWidget;

// The widget's style's icon; the same shared icon every time while that style lives.
QIcon StandardIcon(const QWidget* widget, QStyle::StandardPixmap which);
