/*
 * Gives a widget the background of a named colour and remembers the name. SetColor looks the
 * colour up through ColorRole, writes it into the widget's palette and stores the name as a
 * dynamic property, which Color reads back.
 */
#include "platform/ui/colors.h"

#include <QApplication>
#include <QComboBox>
#include <QWidget>

namespace {
constexpr const char* kProperty = "erpColor";
}

QPalette::ColorRole ColorRole(TColor color)
{
    switch (color) {
    case clInfoBk: return QPalette::ToolTipBase;
    case clBtnFace: return QPalette::Button;
    case clWindow: break;
    }
    return QPalette::Base;
}

void SetColor(QWidget* widget, TColor color)
{
    if (!widget) return;
    // Read from the application's palette, not the widget's: after clInfoBk the widget's own Base
    // holds the info colour, and a later clWindow would find that instead of the standard one.
    const QPalette standard = QApplication::palette(widget);
    QPalette palette = widget->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor c = standard.color(group, ColorRole(color));
        palette.setColor(group, QPalette::Base, c);
        // A drop-down list paints its face with the button colour.
        if (auto* combo = qobject_cast<QComboBox*>(widget); combo && !combo->isEditable())
            palette.setColor(group, QPalette::Button, c);
    }
    widget->setPalette(palette);
    widget->setProperty(kProperty, static_cast<int>(color));
}

TColor Color(const QWidget* widget)
{
    const QVariant v = widget ? widget->property(kProperty) : QVariant();
    return v.isValid() ? static_cast<TColor>(v.toInt()) : clWindow;
}
