#include "button_flat.h"

TButtonFlat::TButtonFlat(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(24, 24));
    connect(this, &QToolButton::clicked, this, [this] { control_events::fire(OnClick, this); });
}

void TButtonFlat::SetGlyph(const QPixmap& normal, const QPixmap& disabled)
{
    QIcon icon(normal);
    if (!disabled.isNull()) icon.addPixmap(disabled, QIcon::Disabled);
    setIcon(icon);
}

void TButtonFlat::SetGlyph(const QIcon& icon) { setIcon(icon); }
