/*
 * Polls for the camera file, testing its size on the main thread and opening it on a serial worker
 * queue. start() begins a chain of checks, each check() ends in finish(), directly or by way of
 * the worker, and finish() reports the outcome and schedules the next check. Late callbacks carry
 * the number of their chain and do nothing once m_chain has moved on.
 */
#include "ui/trimmer/CameraFileDiscovery.h"

#include "platform/core/MainThread.h"
#include "platform/core/SerialQueue.h"
#include "platform/playback/Asset.h"

#include <QPointer>

#include <system_error>
#include <variant>

namespace qv::ui {
namespace {

platform::SerialQueue& probeQueue()
{
    // One queue serves every instance, so probes run one after another.
    static platform::SerialQueue queue("com.quorvantelis.trimmer.camera");
    return queue;
}

bool isUsableCameraMovie(const std::filesystem::path& file)
{
    const auto asset = platform::Asset::make(file);
    if (!asset)
        return false;
    const auto loaded = asset->load();
    const auto* info = std::get_if<platform::AssetInfo>(&loaded);
    return info && info->hasVideo() && info->duration.isValid()
        && info->duration.seconds() > CameraFileDiscovery::kMinDuration;
}

} // namespace

CameraFileDiscovery::CameraFileDiscovery(
    std::filesystem::path movie, std::shared_ptr<EditorScheduler> scheduler, QObject* parent)
    : QObject(parent)
    , m_movie(std::move(movie))
    , m_scheduler(std::move(scheduler))
{
}

CameraFileDiscovery::~CameraFileDiscovery()
{
    stop();
}

std::filesystem::path CameraFileDiscovery::candidate(const std::filesystem::path& movie)
{
    return movie.parent_path() / ".camera.mov";
}

void CameraFileDiscovery::start()
{
    stop();
    m_running = true;
    m_checks = 0;
    check(0);
}

void CameraFileDiscovery::stop()
{
    // A probe already handed to the worker is not cancelled; the new number makes finish() drop
    // its answer. cancel() deals with a retry still waiting.
    ++m_chain;
    m_running = false;
    if (m_pending)
        m_pending->cancel();
    m_pending.reset();
}

void CameraFileDiscovery::check(int attempt)
{
    ++m_checks;
    const std::uint64_t chain = m_chain;
    const auto file = candidate(m_movie);
    std::error_code error;
    // A missing file counts as 0 bytes and so fails the size test without a trip to the worker.
    const auto size = std::filesystem::is_regular_file(file, error)
        ? std::filesystem::file_size(file, error)
        : 0;
    if (error || size < kMinBytes) {
        finish(attempt, chain, false);
        return;
    }
    QPointer<CameraFileDiscovery> self(this);
    // The worker gets its own copy of the path and never looks into `self`, which is tested and
    // used only back on the main thread.
    probeQueue().async([self, file, attempt, chain] {
        const bool usable = isUsableCameraMovie(file);
        platform::runOnMain([self, attempt, chain, usable] {
            if (self)
                self->finish(attempt, chain, usable);
        });
    });
}

void CameraFileDiscovery::finish(int attempt, std::uint64_t chain, bool usable)
{
    if (chain != m_chain)
        return;
    if (usable) {
        m_running = false;
        emit checked(candidate(m_movie));
        return;
    }
    emit checked(std::nullopt);
    if (chain != m_chain) // a handler restarted or stopped the chain
        return;
    // Attempt 119 still schedules attempt 120, and 120 ends the chain: 121 checks at most.
    if (attempt + 1 > kMaxAttempt) {
        m_running = false;
        return;
    }
    QPointer<CameraFileDiscovery> self(this);
    m_pending = m_scheduler->schedule(kRetryDelay, [self, attempt, chain] {
        if (self && self->m_chain == chain)
            self->check(attempt + 1);
    });
}

} // namespace qv::ui
