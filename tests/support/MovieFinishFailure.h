#pragma once
// A disk that fills as a recording stops: from the moment the coordinator turns to finalizing,
// the process may not make any file larger (RLIMIT_FSIZE at the movie's size), so the movie's
// finish fails while what reached the disk stays. The limit is lifted once the stop has ended
// (or with this object). Only the recording's own movie is measured; everything the process
// writes meanwhile obeys the limit too.
// Thread: main (the coordinator's).

#include "recording/RecordingCoordinator.h"

#include <QMetaObject>
#include <QObject>

#include <csignal>
#include <filesystem>
#include <optional>

#include <sys/resource.h>

namespace qv::test {

class MovieFinishFailure {
public:
    explicit MovieFinishFailure(RecordingCoordinator& coordinator)
    {
        // A write past the limit must fail, not end the test.
        std::signal(SIGXFSZ, SIG_IGN);
        m_connection = QObject::connect(&coordinator, &RecordingCoordinator::recordingStateChanged,
            [this, &coordinator](const RecordingState& state) {
                if (state.kind() != RecordingState::Kind::finalizing) {
                    lift();
                    return;
                }
                const auto& writer = coordinator.mediaWriter();
                const auto movie = writer ? writer->outputURL() : std::nullopt;
                std::error_code error;
                const auto size = movie ? std::filesystem::file_size(*movie, error) : 0;
                if (!movie || error || m_original)
                    return;
                rlimit limit {};
                ::getrlimit(RLIMIT_FSIZE, &limit);
                m_original = limit;
                limit.rlim_cur = static_cast<rlim_t>(size);
                ::setrlimit(RLIMIT_FSIZE, &limit);
                m_applied = true;
            });
    }
    ~MovieFinishFailure()
    {
        QObject::disconnect(m_connection);
        lift();
    }
    MovieFinishFailure(const MovieFinishFailure&) = delete;
    MovieFinishFailure& operator=(const MovieFinishFailure&) = delete;

    // Whether a stop has met the full disk.
    bool applied() const { return m_applied; }

private:
    void lift()
    {
        if (m_original)
            ::setrlimit(RLIMIT_FSIZE, &*m_original);
        m_original.reset();
    }

    QMetaObject::Connection m_connection;
    std::optional<rlimit> m_original;
    bool m_applied = false;
};

} // namespace qv::test
