/*
 * Places windows from rectangles kept in an INI file and records their later changes. The place
 * methods read the rectangle, fit it, tag the window with its key and install this object as its
 * event filter. From then on each move or resize reaches keep(), which writes under that key.
 * Without a settings file nothing is read, tagged or watched.
 */
#include "window_geometry.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QWidget>

namespace {
const char* const kKeyProperty = "erpGeometryKey";
}

// The size is cut first, so the moves that follow can always bring the rectangle inside. In an
// area of 1920x1080 at 0,0, a 400x300 rectangle at 1800,900 moves to 1520,780.
QRect FitInto(const QRect& wanted, const QRect& area)
{
    QRect r(wanted.topLeft(), wanted.size().boundedTo(area.size()));
    if (r.right() > area.right()) r.moveRight(area.right());
    if (r.bottom() > area.bottom()) r.moveBottom(area.bottom());
    if (r.left() < area.left()) r.moveLeft(area.left());
    if (r.top() < area.top()) r.moveTop(area.top());
    return r;
}

WindowGeometry::WindowGeometry(const QString& settingsFile, QObject* parent) : QObject(parent)
{
    if (!settingsFile.isEmpty()) settings_ = std::make_unique<QSettings>(settingsFile, QSettings::IniFormat);
}

WindowGeometry::~WindowGeometry() = default;

void WindowGeometry::placeTopLevel(QWidget* window, const QSize& preferred)
{
    const QString key = keyOf(window->objectName());
    const QScreen* screen = window->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), preferred);
    QRect wanted;
    if (settings_) wanted = settings_->value(key).toRect();
    // A missing key gives an invalid rectangle, which leads to the preferred size, centred.
    if (!wanted.isValid()) {
        wanted = QRect(QPoint(0, 0), preferred);
        wanted.moveCenter(area.center());
    }
    // The window manager's frame comes around the window: it must fit too.
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    // The frame is added for the fitting and taken off again below, because resize() sets the size
    // without the frame while move() places the frame's corner.
    const QRect fitted = FitInto(wanted.adjusted(0, 0, frame.width(), frame.height()), area);
    window->resize(fitted.size() - frame);
    window->move(fitted.topLeft());
    if (settings_) {
        window->setProperty(kKeyProperty, key);
        // A second call for the same window does not double the filter; Qt keeps one entry per
        // filter object.
        window->installEventFilter(this);
    }
}

void WindowGeometry::placeChild(QMdiSubWindow* frame, const QString& name)
{
    const QString key = keyOf(name);
    if (settings_) {
        const QRect kept = settings_->value(key).toRect();
        QMdiArea* area = frame->mdiArea();
        if (kept.isValid() && area) frame->setGeometry(FitInto(kept, area->viewport()->rect()));
        frame->setProperty(kKeyProperty, key);
        frame->installEventFilter(this);
    }
}

bool WindowGeometry::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) keep(static_cast<QWidget*>(watched));
    return QObject::eventFilter(watched, event);
}

void WindowGeometry::keep(QWidget* window)
{
    // A minimised or maximised window keeps the geometry it had before.
    if (!settings_ || !window->isVisible() || (window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)))
        return;
    // A top-level window is kept as frame corner plus inner size, the form placeTopLevel() reads
    // back; using geometry() would shift it by the frame at each run. A child's geometry() already
    // includes its frame.
    const QRect r = window->isWindow() ? QRect(window->frameGeometry().topLeft(), window->size()) : window->geometry();
    settings_->setValue(window->property(kKeyProperty).toString(), r);
}
