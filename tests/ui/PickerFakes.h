/*
 * Stands in for the services a picker calls: each recorded call becomes one line of text, and the
 * answers come from fields that a test sets beforehand. PickerFakes creates the log first, hands
 * it to the three fakes and passes them on through services(). A test then drives the picker and
 * reads the log, or the values the coordinator kept from prepareRecording. The coordinator is a
 * template, so the same recording code can also serve an interface that extends the pickers' one.
 */
#pragma once
// Fakes of what the pickers call beyond themselves: the coordinator, the floating panel and
// the alerts. All three write into one call log, so a test checks the order of the calls
// across them. The coordinator can be busy, and its preparation can be made to fail or to be
// overtaken by a cancel.

#include "model/RecordingError.h"
#include "ui/pickers/PickerServices.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

struct CallLog {
    std::vector<std::string> calls;
    bool contains(const std::string& call) const
    {
        // Compares whole entries, so a call logged with its argument is found only with that
        // argument: "cancelStartupTrace" alone does not match "cancelStartupTrace closed".
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
};

// Over the pickers' interface, or one that extends it (the main window's).
template <class Interface> class BasicFakeCoordinator : public Interface {
public:
    explicit BasicFakeCoordinator(std::shared_ptr<CallLog> log)
        : m_log(std::move(log))
    {
    }
    bool idle = true;
    // When set, prepareRecording throws a copy of this instead of giving prepareGoesOn.
    std::optional<RecordingError> prepareError;
    // False: a cancel overtook that step.
    bool prepareGoesOn = true;
    bool startGoesOn = true;
    std::optional<RecordingMode> preparedMode;
    std::optional<RecordingConfiguration> preparedConfiguration;
    std::optional<RecordingConfiguration> heldConfiguration;
    std::shared_ptr<iOSDeviceRecordingDelegate> delegate;

    void beginStartupTrace(const std::string& source) override
    {
        add("beginStartupTrace " + source);
    }
    void markStartupEvent(const std::string& name) override { add("markStartupEvent " + name); }
    void cancelStartupTrace(const std::string& reason) override
    {
        add("cancelStartupTrace " + reason);
    }
    void prewarmShareableContent() override { add("prewarmShareableContent"); }
    void prewarmCamera(const std::optional<std::string>& name) override
    {
        // Without a name the entry is "prewarmCamera " and keeps its trailing space, which a test
        // has to spell out.
        add("prewarmCamera " + name.value_or(""));
    }
    void stopPrewarmedCamera() override { add("stopPrewarmedCamera"); }
    // Leaves no entry in the log, so a test sees the effect of idle only through what the picker
    // does next.
    bool canPrepare() const override { return idle; }
    QCoro::Task<bool> prepareRecording(
        RecordingMode mode, RecordingConfiguration configuration) override
    {
        add("prepareRecording");
        preparedMode = mode;
        preparedConfiguration = configuration;
        // The call, mode and configuration are recorded before this point, so a test can still
        // check what was asked for when preparation fails. The function is a coroutine, so the
        // exception reaches whoever awaits the task.
        if (prepareError)
            throw *prepareError;
        co_return prepareGoesOn;
    }
    QCoro::Task<bool> startRecording() override
    {
        add("startRecording");
        co_return startGoesOn;
    }
    std::optional<RecordingConfiguration> configuration() const override
    {
        return heldConfiguration;
    }
    std::weak_ptr<iOSDeviceRecordingDelegate> iOSDeviceDelegate() const override
    {
        // The fake keeps the delegate alive through its own shared pointer; with none set, the
        // caller gets a weak pointer that locks to null.
        return delegate;
    }
    void hideFloatingCameraHead() override { add("hideFloatingCameraHead"); }

protected:
    void add(std::string call) { m_log->calls.push_back(std::move(call)); }
    std::shared_ptr<CallLog> m_log;
};

using FakeCoordinator = BasicFakeCoordinator<ui::RecordingStartCoordinator>;

class FakePanel : public ui::StartingPanelControls {
public:
    explicit FakePanel(std::shared_ptr<CallLog> log)
        : m_log(std::move(log))
    {
    }
    void storePosition(const QWidget* window) override
    {
        m_log->calls.push_back(
            "storePosition " + (window ? window->windowTitle().toStdString() : std::string()));
    }
    void showStarting(ui::RecordingStartCoordinator&) override
    {
        m_log->calls.push_back("showStarting");
    }
    void hide() override { m_log->calls.push_back("hidePanel"); }
    void prewarmPanel() override { m_log->calls.push_back("prewarmPanel"); }

private:
    std::shared_ptr<CallLog> m_log;
};

class FakeAlerts : public AlertPresenter {
public:
    explicit FakeAlerts(std::shared_ptr<CallLog> log)
        : m_log(std::move(log))
    {
    }
    void showAlert(const std::string& title, const std::string& message, AlertStyle style) override
    {
        // Title "T" with message "M" gives "alert T | M", and a critical alert adds " | critical"
        // at the end.
        m_log->calls.push_back("alert " + title + " | " + message
            + (style == AlertStyle::critical ? " | critical" : ""));
    }
    bool showConfirmation(
        const std::string&, const std::string&, const std::string&, const std::string&) override
    {
        // Every confirmation is answered with yes and leaves no entry in the log.
        return true;
    }

private:
    std::shared_ptr<CallLog> m_log;
};

struct PickerFakes {
    // Must stay the first member: the initializers below copy this pointer, and members are
    // initialized in the order they are declared.
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::shared_ptr<FakeCoordinator> coordinator = std::make_shared<FakeCoordinator>(log);
    std::shared_ptr<FakePanel> panel = std::make_shared<FakePanel>(log);
    std::shared_ptr<FakeAlerts> alerts = std::make_shared<FakeAlerts>(log);
    ui::PickerServices services() const { return { coordinator, panel, alerts }; }
};

} // namespace qv::test
