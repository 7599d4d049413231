#pragma once

#include <QObject>
#include <concepts>
#include <exception>
#include <utility>

// Shows an exception that escaped a handler in the application's error box; the program then
// carries on with the next event.
void ShowEscapedException(std::exception_ptr e);

// Runs one handler; an exception escaping it is shown and goes no further.
template <class F>
void Guard(F&& handler) noexcept {
    try {
        std::forward<F>(handler)();
    } catch (...) {
        ShowEscapedException(std::current_exception());
    }
}

// A slot that runs its handler under Guard; Qt sees it take exactly the arguments the handler
// takes, so it connects to any signal whose leading arguments fit.
template <class F>
class Guarded {
  public:
    explicit Guarded(F handler) : handler_(std::move(handler)) {}
    template <class... Args>
    requires std::invocable<F&, Args...>
    void operator()(Args&&... args) {
        Guard([&] { handler_(std::forward<Args>(args)...); });
    }

  private:
    F handler_;
};

// Binds an event handler to a signal through the guard.
template <class Sender, class Signal, class F>
QMetaObject::Connection Bind(Sender* sender, Signal signal, QObject* context, F handler) {
    return QObject::connect(sender, signal, context, Guarded<F>(std::move(handler)));
}
