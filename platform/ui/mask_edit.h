#pragma once
// An edit with an optional edit mask ("99;0; ": see EditMask) and the library's events.
// The mask is enforced by a validator, so typing, paste and drop all obey it; literals
// the user skips are inserted. Pasted and dropped text passes the key-press event as typed
// text does, and a cut passes the key-down event as the Delete key (TEditClipboard). The edit shows the typed characters (blank positions are
// not drawn); Text() is the stored form: literals left out unless the mask keeps them,
// trailing blanks dropped.
#include "platform/ui/control_events.h"

#include "platform/lib/edit_mask.h"

#include <QLineEdit>
#include <QValidator>

class TEditClipboard;

class TEditMaskValidator : public QValidator {
    Q_OBJECT
public:
    explicit TEditMaskValidator(QObject* parent = nullptr) : QValidator(parent) {}
    void setMask(const EditMask& mask) { mask_ = mask; }
    const EditMask& mask() const { return mask_; }
    State validate(QString& input, int& pos) const override;

private:
    EditMask mask_;
};

class TMaskEdit : public QLineEdit, public TControlEvents {
    Q_OBJECT
public:
    explicit TMaskEdit(QWidget* parent = nullptr);

    QString EditMaskText() const { return maskText_; }
    void SetEditMask(const QString& mask);
    const EditMask& Mask() const { return validator_->mask(); }

    // The stored form of the shown text, and setting the shown text from a stored form.
    QString Text() const;
    void SetText(const QString& stored);
    void SetMaxLength(int length);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    // A key that would change the text is about to be handled; false drops it.
    virtual bool beforeChangingKey(QKeyEvent*) { return true; }
    // The text changed (before OnChange runs).
    virtual void textChangedHook() {}
    virtual void enterHook() {}
    virtual void exitHook() {}
    static bool changesText(const QKeyEvent* event);

private:
    void applyMaxLength(int length);
    TEditMaskValidator* validator_;
    TEditClipboard* clipboard_;
    QString maskText_;
    int maxLength_ = 0;
};
