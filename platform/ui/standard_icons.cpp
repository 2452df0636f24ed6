/*
 * Keeps one icon per style and pixmap in a cache shared by all widgets.
 */
#include "platform/ui/standard_icons.h"

#include <algorithm>

#include <QHash>
#include <QPair>
#include <QWidget>

namespace {
using Key = QPair<const QStyle*, int>;

QHash<Key, QIcon>& icons()
{
    static QHash<Key, QIcon> cache;
    return cache;
}
}  // namespace

QIcon StandardIcon(const QWidget* widget, QStyle::StandardPixmap which)
{
    QStyle* style = widget->style();
    QHash<Key, QIcon>& cache = icons();
    const Key key(style, which);
    if (const auto it = cache.constFind(key); it != cache.constEnd()) return it.value();
    // A style that goes (the application's style changed) takes its icons with it.
    const bool known = std::any_of(cache.keyBegin(), cache.keyEnd(), [style](const Key& k) { return k.first == style; });
    // Tested before the insert below, so each style is connected once, at its first icon.
    if (!known)
        QObject::connect(style, &QObject::destroyed, [style] {
            // Compares the pointer without using the dying style; a new style at the same address
            // must not find old icons.
            icons().removeIf([style](const QHash<Key, QIcon>::iterator& it) { return it.key().first == style; });
        });
    return cache.insert(key, style->standardIcon(which)).value();
}
