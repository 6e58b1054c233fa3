#pragma once
// Looks for a recording's camera movie: ".camera.mov" in the folder of the movie being edited,
// at least 1024 bytes long and, opened on a worker, a movie with a video track longer than 0.1 s.
// A check that finds none tries again a second later, up to attempt 120 (about two minutes, so a
// camera file still being written is picked up). One chain per window: start() ends the chain
// that runs and begins a new one at attempt 0; stop() (and the destructor) ends it.
// Thread: main; the probe runs on a worker and its answer comes back to the main thread.

#ifndef Q_MOC_RUN // moc cannot read <compare>, which the model headers need
#include "editing/EditorScheduler.h"
#endif

#include <QObject>

#include <cstdint>

#include <filesystem>
#include <memory>
#include <optional>

namespace qv::ui {

class CameraFileDiscovery : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxAttempt = 120;
    static constexpr std::uintmax_t kMinBytes = 1024;
    static constexpr double kRetryDelay = 1.0; // seconds
    static constexpr double kMinDuration = 0.1; // seconds, exclusive

    CameraFileDiscovery(std::filesystem::path movie, std::shared_ptr<EditorScheduler> scheduler,
        QObject* parent = nullptr);
    ~CameraFileDiscovery() override;

    static std::filesystem::path candidate(const std::filesystem::path& movie);

    void start();
    void stop();
    bool isRunning() const { return m_running; }
    // Checks begun in the current (or last) chain.
    int checksMade() const { return m_checks; }

signals:
    // The outcome of one check: the usable camera movie, or nothing.
    void checked(std::optional<std::filesystem::path> camera);

private:
    void check(int attempt);
    void finish(int attempt, std::uint64_t chain, bool usable);

    std::filesystem::path m_movie;
    std::shared_ptr<EditorScheduler> m_scheduler;
    std::shared_ptr<ScheduledWork> m_pending;
    std::uint64_t m_chain = 0;
    bool m_running = false;
    int m_checks = 0;
};

} // namespace qv::ui
