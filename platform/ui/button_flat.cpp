/*
 * Builds the two looks of a flat button and decides who answers its click. SetGlyph pairs a normal
 * image with a disabled one, computing the latter when none is given. Clicks and enabled changes
 * go to the linked command first; the button's own OnClick and state serve only when there is no
 * command. The keys added here only extend the tip: AddKeys installs no shortcut.
 */
#include "platform/ui/button_flat.h"


#include <QGuiApplication>
#include <QHash>
#include <QHelpEvent>
#include <QImage>
#include <QToolTip>

namespace {

// The disabled look of an image: grey and faint, so that a disabled button is told from an
// enabled one at a glance (the style's own disabled form hardly differs from the normal one).
QPixmap faded(const QPixmap& normal)
{
    // Format_ARGB32 keeps 32 bits a pixel, which the QRgb cast below relies on, and colour not
    // multiplied by alpha, so both can be set independently.
    QImage image = normal.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Squeezes the brightness into 96 to 223: black (0) gives 96, white (255) gives 96 +
            // 127 = 223. An opaque pixel gets alpha 255 * 35 / 100 = 89, and a transparent one
            // stays transparent.
            const int grey = 96 + qGray(line[x]) / 2;
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * 35 / 100);
        }
    }
    return QPixmap::fromImage(image);
}

// A glyph composed from an icon, at a button's icon size and the screen's pixel ratio.
struct GlyphKey {
    qint64 icon;
    QSize size;
    qreal ratio;
    bool operator==(const GlyphKey&) const = default;
};

size_t qHash(const GlyphKey& k, size_t seed = 0) { return qHashMulti(seed, k.icon, k.size.width(), k.size.height(), k.ratio); }

}  // namespace

TButtonFlat::TButtonFlat(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(24, 24));
    connect(this, &QToolButton::clicked, this, [this] {
        if (!command_.Execute(this)) control_events::fire(OnClick, this);
    });
}

bool TButtonFlat::Enabled() const { return command_.Enabled(isEnabled()); }

void TButtonFlat::SetEnabled(bool on)
{
    // With a command the widget is not touched here: the command's change notice calls setEnabled.
    // A restricted command therefore keeps the button disabled even after SetEnabled(true).
    if (!command_.SetEnabled(on)) setEnabled(on);
}

void TButtonFlat::SetCommand(TCommand* command)
{
    // Passing null unlinks the old command and leaves the button in the enabled state it last had.
    command_.Show(this, command, [this](bool on) { setEnabled(on); });
}

void TButtonFlat::SetGlyph(const QPixmap& normal, const QPixmap& disabled)
{
    QIcon icon(normal);
    icon.addPixmap(disabled.isNull() ? faded(normal) : disabled, QIcon::Disabled);
    setIcon(icon);
}

void TButtonFlat::SetGlyph(const QIcon& icon)
{
    // Many buttons show the same (shared) icon: its glyph is composed once.
    static QHash<GlyphKey, QIcon> glyphs;
    static constexpr qsizetype kGlyphs = 64;
    // The icon size belongs in the key because an icon that lists no sizes is drawn at iconSize()
    // below.
    const GlyphKey key{.icon = icon.cacheKey(), .size = iconSize(), .ratio = qApp->devicePixelRatio()};
    if (const auto it = glyphs.constFind(key); it != glyphs.constEnd()) {
        setIcon(it.value());
        return;
    }
    QList<QSize> sizes = icon.availableSizes();
    if (sizes.isEmpty()) sizes << iconSize();
    QIcon glyph;
    for (const QSize& size : sizes) {
        const QPixmap normal = icon.pixmap(size);
        glyph.addPixmap(normal, QIcon::Normal);
        glyph.addPixmap(faded(normal), QIcon::Disabled);
    }
    // Emptying the full cache does not affect buttons already showing a glyph, since each holds
    // its own QIcon copy.
    if (glyphs.size() >= kGlyphs) glyphs.clear();
    glyphs.insert(key, glyph);
    setIcon(glyph);
}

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
    // Hint "Pesquisar" with F2 and Alt+Down gives "Pesquisar (F2, Alt+Down)". The two-argument
    // arg() fills both places in one pass, so a "%2" inside the hint stays as text.
    return QStringLiteral("%1 (%2)").arg(text, names.join(QStringLiteral(", ")));
}

bool TButtonFlat::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && !keys_.isEmpty()) {
        // Handled here because the base class would show toolTip() without the keys.
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), TipText(), this);
        return true;
    }
    return QToolButton::event(event);
}
