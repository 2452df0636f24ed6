#pragma once
// The search button beside a code edit. A click runs the before-search event (which
// usually loads the list), then shows the pick list over the list's data source under
// the title; after a pick, the picked row is current and the after-search event runs
// (which usually copies the code into the edit); the associated edit gets the focus
// before that, so that leaving it checks the new code. An empty list shows EmptyError as an
// error instead, when that text is set. The button never takes the keyboard focus; F2 and
// Alt+Down in the associated edit press it.
#include "platform/ui/button_flat.h"

#include <QPointer>

class TDataSource;

class TBtnPesquisa : public TButtonFlat {
    Q_OBJECT
public:
    using TBeforePesqEvent = std::function<void(QObject* Sender, bool& Continue)>;

    explicit TBtnPesquisa(QWidget* parent = nullptr);

    QWidget* Associate() const { return associate_; }
    // F2 and Alt+Down in the edit run the search too.
    void SetAssociate(QWidget* edit);
    QString Title() const { return title_; }
    void SetTitle(const QString& title) { title_ = title; }
    TDataSource* DataSource() const { return source_; }
    void SetDataSource(TDataSource* source) { source_ = source; }
    QString EmptyError() const { return emptyError_; }
    void SetEmptyError(const QString& text) { emptyError_ = text; }

    // Before the list is shown; setting Continue to false (or abandoning) stops the search.
    TBeforePesqEvent OnBeforePesq;
    // After the user picked a row (the row is current in the list's record set).
    TNotifyEvent OnAfterPesq;

    // The search itself, as a click runs it (behind the guard of the click). Returns
    // true when a row was picked.
    bool Execute();

private:
    QPointer<QWidget> associate_;
    QPointer<TDataSource> source_;
    QString title_;
    QString emptyError_;
};
