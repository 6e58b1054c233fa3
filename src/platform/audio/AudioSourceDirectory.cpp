/*
 * Turns the sound server's asynchronous replies into plain return values. A query opens a
 * PulseConnection, passes the server a callback with a struct on the caller's stack, and blocks in
 * waitFor; the callback runs on the loop thread, fills the struct and signals the loop to wake the
 * caller. The microphone lookups open no connection themselves but filter what the source queries
 * return.
 */
#include "platform/audio/AudioSourceDirectory.h"

#include "platform/audio/AudioCaptureError.h"
#include "platform/audio/PulseConnection.h"

namespace qv::platform {

namespace {

struct ServerDefaults {
    std::string defaultSource;
    std::string defaultSink;
};

struct SourceQuery {
    pa_threaded_mainloop* loop;
    std::vector<AudioSourceInfo> sources;
};

struct SinkQuery {
    pa_threaded_mainloop* loop;
    std::string monitor;
};

// Called once per source and then a last time with eol set, so only that closing call wakes the
// waiter.
void onSource(pa_context*, const pa_source_info* info, int eol, void* userdata)
{
    auto* q = static_cast<SourceQuery*>(userdata);
    if (eol != 0 || !info) {
        pa_threaded_mainloop_signal(q->loop, 0);
        return;
    }
    AudioSourceInfo s;
    s.name = info->name ? info->name : "";
    // A source with a missing or empty description is shown by its server name, so microphoneNamed
    // can still match it.
    s.description = info->description && *info->description ? info->description : s.name;
    // PA_INVALID_INDEX means the source belongs to no sink; any other value, 0 included, is the
    // index of the sink it monitors.
    s.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
    s.sampleRate = static_cast<int>(info->sample_spec.rate);
    s.channelCount = info->sample_spec.channels;
    q->sources.push_back(std::move(s));
}

void onServer(pa_context*, const pa_server_info* info, void* userdata)
{
    auto* pair = static_cast<std::pair<pa_threaded_mainloop*, ServerDefaults*>*>(userdata);
    if (info) {
        // The strings belong to the library and last only for this callback, hence the copies. A
        // null name becomes an empty one, which the callers report as none.
        pair->second->defaultSource = info->default_source_name ? info->default_source_name : "";
        pair->second->defaultSink = info->default_sink_name ? info->default_sink_name : "";
    }
    pa_threaded_mainloop_signal(pair->first, 0);
}

void onSink(pa_context*, const pa_sink_info* info, int eol, void* userdata)
{
    auto* q = static_cast<SinkQuery*>(userdata);
    if (eol != 0 || !info) {
        pa_threaded_mainloop_signal(q->loop, 0);
        return;
    }
    if (info->monitor_source_name)
        q->monitor = info->monitor_source_name;
}

ServerDefaults serverDefaults(PulseConnection& c)
{
    ServerDefaults d;
    std::pair<pa_threaded_mainloop*, ServerDefaults*> pair { c.loop(), &d };
    PulseConnection::Lock lock(c);
    if (!c.waitFor(pa_context_get_server_info(c.context(), &onServer, &pair)))
        throw c.lastFailure();
    return d;
}

CaptureDevice asMicrophone(const AudioSourceInfo& s)
{
    CaptureDevice d;
    d.uniqueID = s.name;
    d.localizedName = s.description;
    d.modelID = s.name;
    d.kind = CaptureDeviceKind::microphone;
    return d;
}

} // namespace

std::vector<AudioSourceInfo> AudioSourceDirectory::sources()
{
    PulseConnection c("quorvantelis-devices");
    SourceQuery q { c.loop(), {} };
    // Declared after the connection, so it is released first: the connection's destructor stops
    // the loop thread, which needs this lock to finish.
    PulseConnection::Lock lock(c);
    if (!c.waitFor(pa_context_get_source_info_list(c.context(), &onSource, &q)))
        throw c.lastFailure();
    return q.sources;
}

std::optional<std::string> AudioSourceDirectory::defaultSourceName()
{
    PulseConnection c("quorvantelis-devices");
    ServerDefaults d = serverDefaults(c);
    if (d.defaultSource.empty())
        return std::nullopt;
    return d.defaultSource;
}

std::optional<std::string> AudioSourceDirectory::defaultSinkMonitorName()
{
    PulseConnection c("quorvantelis-devices");
    ServerDefaults d = serverDefaults(c);
    if (d.defaultSink.empty())
        return std::nullopt;
    SinkQuery q { c.loop(), {} };
    PulseConnection::Lock lock(c);
    if (!c.waitFor(
            pa_context_get_sink_info_by_name(c.context(), d.defaultSink.c_str(), &onSink, &q)))
        throw c.lastFailure();
    if (q.monitor.empty())
        return std::nullopt;
    return q.monitor;
}

std::vector<CaptureDevice> AudioSourceDirectory::microphones()
{
    std::vector<CaptureDevice> result;
    for (const auto& s : sources())
        if (!s.isMonitor)
            result.push_back(asMicrophone(s));
    return result;
}

std::optional<CaptureDevice> AudioSourceDirectory::defaultMicrophone()
{
    auto name = defaultSourceName();
    if (!name)
        return std::nullopt;
    // This listing uses a second connection, so a default source that vanished in between matches
    // nothing and gives none.
    for (const auto& s : sources())
        if (s.name == *name && !s.isMonitor)
            return asMicrophone(s);
    return std::nullopt;
}

std::optional<CaptureDevice> AudioSourceDirectory::microphoneNamed(const std::string& shownName)
{
    // Descriptions need not be unique: of two sources both shown as "USB Mic", the one the server
    // lists first is returned.
    for (const auto& m : microphones())
        if (m.localizedName == shownName)
            return m;
    return std::nullopt;
}

} // namespace qv::platform
