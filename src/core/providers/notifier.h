#pragma once

#include <utility>

#include <QObject>

namespace vorda {

// Signal carrier for Notifier<State>: templates cannot declare signals.
class NotifierBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // Emitted once after every replacement of the state value.
    void stateChanged();
};

// Owns one immutable state value; every change replaces it whole and signals.
template <class State>
class Notifier : public NotifierBase {
public:
    explicit Notifier(State initial = State{}, QObject* parent = nullptr)
        : NotifierBase(parent)
        , m_state(std::move(initial))
    {
    }

    const State& state() const { return m_state; }

protected:
    void setState(State next)
    {
        m_state = std::move(next);
        emit stateChanged();
    }

private:
    State m_state;
};

} // namespace vorda
