/*
 * Implements the window interfaces without drawing anything and keeps the calls in public fields.
 * A test makes a FakeWindows, passes windows() to the coordinator and later reads the fields; both
 * sides share the same objects, so a call shows up in the test's copy at once. FakeAlerts is not
 * part of that bundle and has to be installed separately. Nothing here is locked, so calls and
 * reads belong on one thread.
 */
#pragma once
// Stand-ins for the windows the coordinator talks to (there are no windows in these tests):
// each records what it was asked, so a test can check what a user would have seen.

#include "recording/RecordingCoordinator.h"
#include "recording/RecordingWindows.h"
#include "services/AlertPresenter.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {

struct FakeStatusBar : StatusBarControls {
    bool visible = false;
    // The counters tell what `visible` can't: two shows in a row leave it true just as one does,
    // but `shows` is then 2.
    int shows = 0, hides = 0;
    std::vector<std::string> durations;
    std::vector<bool> pauseStates;
    void showRecordingControls(RecordingCoordinator&) override
    {
        visible = true;
        ++shows;
    }
    void updateDuration(const std::string& text) override { durations.push_back(text); }
    void updatePauseState(bool paused) override { pauseStates.push_back(paused); }
    void hideRecordingControls() override
    {
        visible = false;
        ++hides;
    }
};

struct FakePanel : RecordingPanelControls {
    bool visible = false;
    int shows = 0, hides = 0;
    // The seconds are kept in the order they arrived, so a test can check the whole countdown and
    // not just its last value.
    std::vector<int> countdown;
    std::vector<bool> pauseStates;
    void show(RecordingCoordinator&) override
    {
        visible = true;
        ++shows;
    }
    void updateStartingCountdown(int seconds) override { countdown.push_back(seconds); }
    void setPaused(bool paused) override { pauseStates.push_back(paused); }
    void hide() override
    {
        visible = false;
        ++hides;
    }
};

struct FakeShortcuts : KeyboardShortcuts {
    std::map<ShortcutKey, std::function<void()>> handlers;
    int monitoringStarts = 0;
    void registerHandler(ShortcutKey key, std::function<void()> handler) override
    {
        // A second handler for the same key replaces the first. A test plays a key press by
        // calling the stored function; one that captures the coordinator must not be called after
        // the coordinator is gone.
        handlers[key] = std::move(handler);
    }
    void startMonitoring() override { ++monitoringStarts; }
};

struct FakeTrimmer : TrimmerWindows {
    std::vector<std::filesystem::path> opened;
    void openTrimmer(const std::filesystem::path& movie) override { opened.push_back(movie); }
};

struct FakeStudioEditors : StudioEditorWindows {
    struct Window : StudioEditorWindows::Window {
        std::string title;
        std::function<void(StudioEditorWindows::Window*)> willClose;
        // Plays the user closing the window. The callback may drop the owner's reference, so the
        // caller should hold a shared_ptr, such as the one lock() returns, until this comes back.
        void close() { willClose(this); }
    };
    // Weak on purpose: whoever called open is the sole owner, so a test can see from an expired
    // entry that the window was let go. A strong pointer here would keep it alive.
    std::vector<std::weak_ptr<Window>> opened;
    std::shared_ptr<StudioEditorWindows::Window> open(const std::filesystem::path&,
        const std::string& title,
        std::function<void(StudioEditorWindows::Window*)> willClose) override
    {
        auto window = std::make_shared<Window>();
        window->title = title;
        window->willClose = std::move(willClose);
        opened.push_back(window);
        return window;
    }
};

struct FakeAlerts : AlertPresenter {
    struct Alert {
        std::string title, message;
    };
    std::vector<Alert> alerts;
    void showAlert(const std::string& title, const std::string& message, AlertStyle) override
    {
        alerts.push_back({ title, message });
    }
    bool showConfirmation(
        const std::string&, const std::string&, const std::string&, const std::string&) override
    {
        // Every question is answered with no, so a path that needs the user's consent is not taken
        // under this fake.
        return false;
    }
};

// Every window at once, kept by the test.
struct FakeWindows {
    std::shared_ptr<FakeStatusBar> statusBar = std::make_shared<FakeStatusBar>();
    std::shared_ptr<FakePanel> panel = std::make_shared<FakePanel>();
    std::shared_ptr<FakeShortcuts> shortcuts = std::make_shared<FakeShortcuts>();
    std::shared_ptr<FakeTrimmer> trimmer = std::make_shared<FakeTrimmer>();
    std::shared_ptr<FakeStudioEditors> studioEditor = std::make_shared<FakeStudioEditors>();

    // Copies the pointers, not the fakes, so repeated calls hand out the same objects and what
    // they recorded carries over.
    RecordingWindows windows() const
    {
        RecordingWindows w;
        w.statusBar = statusBar;
        w.panel = panel;
        w.shortcuts = shortcuts;
        w.trimmer = trimmer;
        w.studioEditor = studioEditor;
        return w;
    }
};

} // namespace qv::test
