#pragma once
// Windows that fit the screen they open on, and whose size and place are kept in the
// shell's settings file between runs: the shell's own window under "janelas/erp-shell",
// each screen of the document area under "janelas/<screen name>".
#include <QObject>
#include <QRect>
#include <QSettings>
#include <memory>

class QMdiSubWindow;
class QWidget;

// The rectangle moved and, when too big, shrunk so that it lies inside the area.
QRect FitInto(const QRect& wanted, const QRect& area);

class WindowGeometry : public QObject {
    Q_OBJECT
public:
    // An empty file name keeps nothing (tests, screenshot runs).
    explicit WindowGeometry(const QString& settingsFile, QObject* parent = nullptr);
    ~WindowGeometry() override;

    // A top-level window: the geometry kept for it, else the preferred size; either way
    // fitted into the available area of its screen (without the panels of the desktop).
    // Its later moves and resizes are kept.
    void placeTopLevel(QWidget* window, const QSize& preferred);
    // A child window of the document area: the geometry kept for its screen, fitted into
    // the area; none kept leaves it where it is. Its later moves and resizes are kept.
    void placeChild(QMdiSubWindow* frame, const QString& name);

    static QString keyOf(const QString& name) { return QStringLiteral("janelas/") + name; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keep(QWidget* window);
    std::unique_ptr<QSettings> settings_;
};
