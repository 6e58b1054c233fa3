#pragma once
// A value behind its own mutex: state that one thread sets while another reads it, such as the
// handlers and settings an engine's owner installs on the main thread and its capture thread
// reads for every buffer. Reads hand out copies; with() runs a function on the value under the
// lock, for changes of several fields that belong together. Never call a handler inside with():
// a handler may set the state again. Any thread.

#include <mutex>
#include <utility>

namespace qv::platform {

template <typename T> class Guarded {
public:
    Guarded() = default;
    explicit Guarded(T value)
        : m_value(std::move(value))
    {
    }
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // A copy of one field.
    template <typename M> M get(M T::*field) const
    {
        std::lock_guard lock(m_mutex);
        return m_value.*field;
    }

    template <typename M, typename V> void set(M T::*field, V&& value)
    {
        std::lock_guard lock(m_mutex);
        m_value.*field = std::forward<V>(value);
    }

    // Runs fn(T&) under the lock and returns a copy of what it returns.
    template <typename F> auto with(F&& fn)
    {
        std::lock_guard lock(m_mutex);
        return std::forward<F>(fn)(m_value);
    }

    template <typename F> auto with(F&& fn) const
    {
        std::lock_guard lock(m_mutex);
        return std::forward<F>(fn)(m_value);
    }

private:
    mutable std::mutex m_mutex;
    T m_value;
};

} // namespace qv::platform
