#pragma once
// Every event handler runs behind this guard. The silent abort (EAbort, raised by
// MensErro after its message) ends the operation without a word; any other exception
// goes to the host's standard error display (or, without a host, to an error message
// of the dialogs service). No exception ever reaches Qt.
#include <QObject>
#include <QPointer>
#include <exception>
#include <type_traits>
#include <utility>

// Reports an exception caught by a guard: hides the progress window, then shows the
// error. Does nothing for EAbort. Never throws.
void HandleGuardedException(std::exception_ptr error) noexcept;

// Shows a message on the host's standard error display (fallback: the dialogs service).
void ShowStandardError(const QString& message) noexcept;

// Runs f now, behind the guard. Returns false when f ended by an exception.
template <class F>
bool RunGuarded(F&& f) noexcept
{
    try {
        std::forward<F>(f)();
        return true;
    } catch (...) {
        HandleGuardedException(std::current_exception());
        return false;
    }
}

// Wraps a handler for connecting to a signal or storing as an event: the returned
// callable runs f behind the guard, and not at all once the context object is gone.
template <class F>
auto guarded(QObject* context, F f)
{
    return [ctx = QPointer<QObject>(context), hasContext = context != nullptr, f = std::move(f)](auto&&... args) mutable {
        if (hasContext && !ctx) return;
        RunGuarded([&] {
            // A handler may take the signal's arguments or none of them.
            if constexpr (std::is_invocable_v<F&, decltype(args)...>)
                f(std::forward<decltype(args)>(args)...);
            else
                f();
        });
    };
}

// connect() with the handler behind the guard; the context owns the connection.
template <class Sender, class Signal, class F>
QMetaObject::Connection connectGuarded(Sender* sender, Signal signal, QObject* context, F f)
{
    return QObject::connect(sender, signal, context, guarded(context, std::move(f)));
}
