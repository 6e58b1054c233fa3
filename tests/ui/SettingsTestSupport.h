#pragma once
// What the settings window tests share: a private settings store and config folder, and the
// window's services with the dialogs and the alpha check stood in for (the check answers what
// the test says, at once or once the test lets it).

#include "TestSupport.h"
#include "platform/desktop/SettingsStore.h"
#include "ui/settings/AlphaSupportCheck.h"
#include "ui/settings/SettingsServices.h"

#include <QString>

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace qv::test {

// An alpha check that answers `answer`, or waits for release() while held.
class FakeAlphaProbe {
public:
    explicit FakeAlphaProbe(ui::AlphaSupport answer, bool held = false)
        : m_state(std::make_shared<State>())
    {
        m_state->answer = std::move(answer);
        m_state->held = held;
    }
    void release()
    {
        std::lock_guard lock(m_state->mutex);
        m_state->held = false;
        m_state->changed.notify_all();
    }
    std::function<ui::AlphaSupport()> function() const
    {
        return [state = m_state] {
            std::unique_lock lock(state->mutex);
            state->changed.wait(lock, [&] { return !state->held; });
            ++state->calls;
            return state->answer;
        };
    }
    int calls() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->calls;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        ui::AlphaSupport answer;
        bool held = false;
        int calls = 0;
    };
    std::shared_ptr<State> m_state;
};

// A machine with an HEVC encoder with alpha (and ProRes 4444).
inline ui::AlphaSupport withHEVCAlpha()
{
    return { true,
        { AlphaVideoCodec::hevcWithAlpha, AlphaVideoCodec::proRes4444,
            AlphaVideoCodec::proRes4444XQ } };
}

// ProRes 4444 alone, as Debian 12's FFmpeg: no recording takes an alpha channel.
inline ui::AlphaSupport proResOnly()
{
    return { false, { AlphaVideoCodec::proRes4444, AlphaVideoCodec::proRes4444XQ } };
}

inline ui::AlphaSupport noAlpha()
{
    return { false, {} };
}

class SettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        platform::SettingsStore::resetShared(dir / "settings");
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        services.alphaSupport = probe.function();
        services.chooseFolder = [this](QWidget*) { return chosenFolder; };
        services.chooseDesktopEntry = [this](QWidget*) { return chosenEntry; };
        services.executable = [] { return std::filesystem::path("/usr/bin/quorvantelis"); };
    }
    void TearDown() override
    {
        // A check still out would write into the next test's store.
        probe.release();
        waitUntil([] { return ui::AlphaSupportCheck::running() == 0; });
        platform::SettingsStore::resetShared();
        ::unsetenv("XDG_CONFIG_HOME");
    }

    platform::SettingsStore& store() { return platform::SettingsStore::shared(); }
    bool stored(const char* key) { return store().contains(QLatin1String(key)); }

    TempDir dir;
    FakeAlphaProbe probe { withHEVCAlpha() };
    std::optional<QString> chosenFolder;
    std::optional<QString> chosenEntry;
    ui::SettingsServices services;
};

} // namespace qv::test
