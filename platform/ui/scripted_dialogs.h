#pragma once
// A dialogs service answered by script, for tests. It installs itself while it lives.
// Every call is recorded; questions take the next queued answer. A message whose only
// button is OK needs no answer. A question or pick with nothing queued is answered as
// if the user closed the window (No/Cancel, no pick) and counted in unanswered().
#include "platform/ui/dialogs.h"

#include <QQueue>
#include <functional>

class ScriptedDialogs : public Dialogs {
public:
    enum class CallKind { Message, Pick, Directory, Text };
    struct Call {
        CallKind kind = CallKind::Message;
        TMsgDlgType type = mtInformation;
        QString text;  // message text, pick title, directory caption or listing title
        TMsgDlgButtons buttons = 0;
        PickRequest pick;
        QString start;    // directory the chooser starts at
        QString listing;  // text of a listing window
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;

    void answer(int modalResult) { answers_.enqueue(modalResult); }
    void pickRow(int row) { picks_.enqueue(row); }
    void cancelPick() { picks_.enqueue(-1); }
    void chooseDirectory(std::optional<QString> directory) { directories_.enqueue(std::move(directory)); }

    // Runs while a dialog would be open, before it is answered (to look at the screen).
    std::function<void(const Call&)> onCall;

    const QList<Call>& calls() const { return calls_; }
    QList<Call> messages() const;  // the message calls only
    QStringList messageTexts() const;
    int unanswered() const { return unanswered_; }
    void clear();

    int message(TMsgDlgType type, const QString& text, TMsgDlgButtons buttons) override;
    int pick(const PickRequest& request) override;
    std::optional<QString> selectDirectory(const QString& start, const QString& caption) override;
    void showText(const QString& title, const QString& text) override;

private:
    void record(const Call& call);
    QQueue<int> answers_;
    QQueue<int> picks_;
    QQueue<std::optional<QString>> directories_;
    QList<Call> calls_;
    int unanswered_ = 0;
    Dialogs* previous_ = nullptr;
};
