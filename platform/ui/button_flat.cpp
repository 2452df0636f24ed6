#include "button_flat.h"

#include <QHelpEvent>
#include <QToolTip>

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

void TButtonFlat::AddKeys(const QList<QKeySequence>& keys)
{
    for (const QKeySequence& k : keys)
        if (!keys_.contains(k)) keys_.append(k);
}

QString TButtonFlat::TipText() const
{
    const QString text = toolTip().isEmpty() ? accessibleName() : toolTip();
    if (keys_.isEmpty()) return text;
    QStringList names;
    for (const QKeySequence& k : keys_) names << k.toString(QKeySequence::NativeText);
    return QStringLiteral("%1 (%2)").arg(text, names.join(QStringLiteral(", ")));
}

bool TButtonFlat::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && !keys_.isEmpty()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), TipText(), this);
        return true;
    }
    return QToolButton::event(event);
}
