// The style's standard icons are asked of the style once while it lives; a button's glyph
// follows the icon it is given.
#include "widget_test_support.h"

#include "platform/ui/button_flat.h"
#include "platform/ui/standard_icons.h"

#include <QPixmap>
#include <QProxyStyle>

namespace {
// A style whose every standard icon is a square of one colour, counting the requests.
class PlainStyle : public QProxyStyle {
public:
    explicit PlainStyle(Qt::GlobalColor colour) : colour_(colour) {}
    QIcon standardIcon(StandardPixmap, const QStyleOption*, const QWidget*) const override
    {
        ++requests;
        QPixmap square(16, 16);
        square.fill(colour_);
        return QIcon(square);
    }
    mutable int requests = 0;

private:
    Qt::GlobalColor colour_;
};

QColor colourOf(const QIcon& icon, QIcon::Mode mode = QIcon::Normal)
{
    return icon.pixmap(QSize(16, 16), mode).toImage().pixelColor(8, 8);
}
}  // namespace

TEST(StandardIcons, KeptPerStyleAndDroppedWithIt)
{
    QWidget widget;
    auto* red = new PlainStyle(Qt::red);
    widget.setStyle(red);
    const QIcon first = StandardIcon(&widget, QStyle::SP_TrashIcon);
    const QIcon again = StandardIcon(&widget, QStyle::SP_TrashIcon);
    EXPECT_EQ(red->requests, 1);
    EXPECT_EQ(first.cacheKey(), again.cacheKey());
    EXPECT_EQ(colourOf(first), QColor(Qt::red));
    StandardIcon(&widget, QStyle::SP_ArrowDown);
    EXPECT_EQ(red->requests, 2);

    TButtonFlat button;
    button.SetGlyph(first);
    EXPECT_EQ(colourOf(button.icon()), QColor(Qt::red));
    EXPECT_NE(colourOf(button.icon(), QIcon::Disabled), QColor(Qt::red));

    // The next style may well take the place in memory of the one that went.
    widget.setStyle(nullptr);
    delete red;
    auto* blue = new PlainStyle(Qt::blue);
    widget.setStyle(blue);
    const QIcon next = StandardIcon(&widget, QStyle::SP_TrashIcon);
    EXPECT_EQ(blue->requests, 1);
    EXPECT_EQ(colourOf(next), QColor(Qt::blue));
    button.SetGlyph(next);
    EXPECT_EQ(colourOf(button.icon()), QColor(Qt::blue));
    widget.setStyle(nullptr);
    delete blue;
}
