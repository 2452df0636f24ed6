#pragma once
// A flat tool button with an image for its normal and its disabled look. It never
// takes the keyboard focus, so clicking it leaves the focus where it was (no exit
// event runs in the control the user was typing in).
#include "control_events.h"

#include <QToolButton>

class TButtonFlat : public QToolButton {
    Q_OBJECT
public:
    explicit TButtonFlat(QWidget* parent = nullptr);

    void SetGlyph(const QPixmap& normal, const QPixmap& disabled = QPixmap());
    void SetGlyph(const QIcon& icon);
    QString Hint() const { return toolTip(); }
    void SetHint(const QString& hint) { setToolTip(hint); }
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool on) { setEnabled(on); }

    TNotifyEvent OnClick;  // runs behind the guard
};
