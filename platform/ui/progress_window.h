#pragma once
// The busy window shown while data travels to or from the application server.
// Calls to the server block the user-interface thread without an event loop, so the
// window is shown and painted before ActiveShowAvi returns.
#include <QString>

class QWidget;

enum TShowAviKind {
    saEnviando = 1,   // sending form: data going to the server
    saRecebendo = 6,  // receiving form: data coming from the server
};

// Shows (or updates) the progress window over the form: kind 6 receiving, 1 sending,
// any other kind a neutral busy form; text, when given, is shown under the form's caption.
void ActiveShowAvi(QWidget* form, int kind, const QString& text = QString());
// Hides the progress window; does nothing when it is not shown.
void DeactiveShowAvi();

// The progress window while it is shown, nullptr otherwise.
QWidget* ShowAviWindow();

// Steps the progress window aside while a modal window of the user's is open (it stays on
// top of every window and would cover it), and brings it back afterwards.
class ShowAviAside {
public:
    ShowAviAside();
    ~ShowAviAside();
    ShowAviAside(const ShowAviAside&) = delete;
    ShowAviAside& operator=(const ShowAviAside&) = delete;

private:
    bool wasShown_;
};
