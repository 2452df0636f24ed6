/*
 * Stands in for the real dialogs by recording each call and then answering from queues filled
 * beforehand. Every override calls record first, and the ones that return a choice look at their
 * queue only afterwards. Messages, picks and directories have separate queues, each served in the
 * order it was filled.
 */
#include "platform/ui/scripted_dialogs.h"

ScriptedDialogs::ScriptedDialogs() : previous_(&Dialogs::instance()) { Dialogs::install(this); }

ScriptedDialogs::~ScriptedDialogs()
{
    // If another service has been installed since, it is left in place.
    if (&Dialogs::instance() == this) Dialogs::install(previous_);
}

void ScriptedDialogs::record(const Call& call)
{
    calls_.append(call);
    // The call is already in calls_ here, and an answer queued by the hook still serves this same
    // call.
    if (onCall) onCall(call);
}

QList<ScriptedDialogs::Call> ScriptedDialogs::messages() const
{
    QList<Call> out;
    for (const Call& c : calls_)
        if (c.kind == CallKind::Message) out.append(c);
    return out;
}

QStringList ScriptedDialogs::messageTexts() const
{
    QStringList out;
    for (const Call& c : calls_)
        if (c.kind == CallKind::Message) out.append(c.text);
    return out;
}

void ScriptedDialogs::clear()
{
    // The onCall hook is kept.
    calls_.clear();
    answers_.clear();
    picks_.clear();
    directories_.clear();
    unanswered_ = 0;
}

int ScriptedDialogs::message(TMsgDlgType type, const QString& text, TMsgDlgButtons buttons)
{
    Call call;
    call.kind = CallKind::Message;
    call.type = type;
    call.text = text;
    call.buttons = buttons;
    record(call);
    // Returns without touching the queue, so a queued answer waits for the next real question.
    if (buttons == mbOK || buttons == 0) return mrOk;
    if (answers_.isEmpty()) {
        ++unanswered_;
        return escapeResult(buttons);
    }
    return answers_.dequeue();
}

int ScriptedDialogs::pick(const PickRequest& request)
{
    Call call;
    call.kind = CallKind::Pick;
    call.text = request.title;
    call.pick = request;
    record(call);
    if (picks_.isEmpty()) {
        ++unanswered_;
        return -1;
    }
    const int row = picks_.dequeue();
    // With 3 rows, a queued 5 becomes -1 but does not count as unanswered.
    return row >= 0 && row < request.rows.size() ? row : -1;
}

std::optional<QString> ScriptedDialogs::selectDirectory(const QString& start, const QString& caption)
{
    Call call;
    call.kind = CallKind::Directory;
    call.text = caption;
    call.start = start;
    record(call);
    if (directories_.isEmpty()) {
        ++unanswered_;
        return std::nullopt;
    }
    // A queued nullopt is a scripted cancel and is not counted either.
    return directories_.dequeue();
}

void ScriptedDialogs::showText(const QString& title, const QString& text)
{
    Call call;
    call.kind = CallKind::Text;
    call.text = title;
    call.listing = text;
    record(call);
}
