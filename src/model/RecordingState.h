#pragma once
// Where the process's one recording stands in its lifecycle. Only the coordinator changes it;
// windows and the frame pipeline read and compare it. A plain value; any thread.

#include "model/RecordingError.h"

#include <chrono>
#include <filesystem>
#include <string_view>
#include <variant>

namespace qv {

class RecordingState {
public:
    using Date = std::chrono::system_clock::time_point;

    struct Idle { };
    struct Preparing { };
    struct Ready { };
    struct Recording {
        Date startTime;
    };
    struct Paused {
        Date pauseTime;
        double elapsed = 0; // recorded seconds before the pause, as the coordinator counts them
    };
    struct Finalizing { };
    struct Completed {
        std::filesystem::path fileURL;
    };
    struct Failed {
        RecordingError error;
    };

    // The cases in the order of Value's alternatives.
    enum class Kind { idle, preparing, ready, recording, paused, finalizing, completed, failed };
    using Value
        = std::variant<Idle, Preparing, Ready, Recording, Paused, Finalizing, Completed, Failed>;

    static RecordingState idle() { return Value { Idle {} }; }
    static RecordingState preparing() { return Value { Preparing {} }; }
    static RecordingState ready() { return Value { Ready {} }; }
    static RecordingState recording(Date startTime) { return Value { Recording { startTime } }; }
    static RecordingState paused(Date pauseTime, double elapsed)
    {
        return Value { Paused { pauseTime, elapsed } };
    }
    static RecordingState finalizing() { return Value { Finalizing {} }; }
    static RecordingState completed(std::filesystem::path fileURL)
    {
        return Value { Completed { std::move(fileURL) } };
    }
    static RecordingState failed(RecordingError error)
    {
        return Value { Failed { std::move(error) } };
    }

    RecordingState()
        : m_value(Idle {})
    {
    }
    RecordingState(Value value)
        : m_value(std::move(value))
    {
    }

    Kind kind() const { return static_cast<Kind>(m_value.index()); }
    const Value& value() const { return m_value; }
    template <class Case> const Case* as() const { return std::get_if<Case>(&m_value); }

    std::string_view displayName() const;
    bool isRecording() const { return kind() == Kind::recording; }
    bool isPaused() const { return kind() == Kind::paused; }
    bool isActive() const { return isRecording() || isPaused(); }
    bool canPause() const { return isRecording(); }
    bool canResume() const { return isPaused(); }
    bool canStop() const { return isActive(); }

    // Failed states compare by the errors' descriptions, not their cases.
    friend bool operator==(const RecordingState& a, const RecordingState& b);

private:
    Value m_value;
};

} // namespace qv
