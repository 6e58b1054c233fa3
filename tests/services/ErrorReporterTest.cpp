/*
 * Checks the text that ErrorReporter prints and the alerts it raises, then the fields JournalLog
 * builds for a journal entry. The fixture installs a presenter that stores alerts instead of
 * showing them, and the tests capture stdout to compare the printed lines. The presenter setting
 * is shared by the process, so the fixture sets it before a test and clears it afterwards.
 * Expected locations are worked out from __LINE__ next to the reporting call.
 */
#include "services/ErrorReporter.h"

#include "model/RecordingError.h"
#include "platform/desktop/JournalLog.h"

#include <gtest/gtest.h>

#include <stdexcept>

using qv::AlertStyle;
using qv::ErrorReporter;

namespace {

struct Alert {
    std::string title, message;
    AlertStyle style;
};

// Stands in for the desktop's dialogs: it keeps what it was asked to show and returns the prepared
// `answer`. Confirmations land in the same list as alerts, entered as warnings.
class RecordingPresenter : public qv::AlertPresenter {
public:
    std::vector<Alert> alerts;
    bool answer = false;
    std::vector<std::string> buttons;
    void showAlert(const std::string& title, const std::string& message, AlertStyle style) override
    {
        alerts.push_back({ title, message, style });
    }
    bool showConfirmation(const std::string& title, const std::string& message,
        const std::string& ok, const std::string& cancel) override
    {
        alerts.push_back({ title, message, AlertStyle::warning });
        buttons = { ok, cancel };
        return answer;
    }
};

class ErrorReporterTest : public testing::Test {
protected:
    void SetUp() override { ErrorReporter::setAlertPresenter(presenter); }
    // Drops the reporter's hold on this test's presenter, so a later test outside the fixture
    // cannot reach it.
    void TearDown() override { ErrorReporter::setAlertPresenter(nullptr); }
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
};

// Warns from a function other than the test body and returns the line of that call. The call must
// stay directly below the __LINE__ line, and the function's name is part of the expected output.
unsigned stopCapture()
{
    const unsigned line = __LINE__ + 1;
    ErrorReporter::warn("stream stalled");
    return line;
}

} // namespace

TEST_F(ErrorReporterTest, LinesCarryFileLineFunctionAndText)
{
    // Only the part of the path after the last slash is kept.
    EXPECT_EQ(ErrorReporter::errorLine("/home/dev/src/capture/Engine.cpp", 42, "start()",
                  "Failed to start", "disk full"),
        "[Engine.cpp:42] start() - Failed to start: disk full");
    // An empty context keeps its separator, which leaves " - : " in the line.
    EXPECT_EQ(ErrorReporter::errorLine("Engine.cpp", 7, "start()", "", "disk full"),
        "[Engine.cpp:7] start() - : disk full");
    EXPECT_EQ(ErrorReporter::warningLine("a/b/Writer.cpp", 3, "append()", "slow"),
        "[Writer.cpp:3] append() - slow");

    struct Case {
        const char* pretty;
        const char* name;
    };
    // The return type, the qualifiers and the parameters are dropped, leaving the bare name with
    // "()". A lambda takes the name of the function around it: "qv::Foo::bar()::<lambda()>" gives
    // "bar()".
    const Case cases[] = {
        { "void qv::RecordingCoordinator::stopRecording(int)", "stopRecording()" },
        { "unsigned int {anonymous}::stopCapture()", "stopCapture()" },
        { "qv::Foo::bar()::<lambda()>", "bar()" },
        { "int main(int, char**)", "main()" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorReporter::functionName(c.pretty), c.name) << c.pretty;
}

TEST_F(ErrorReporterTest, ConsoleLinesHaveTheirPrefixesAndTheCallersLocation)
{
    testing::internal::CaptureStdout();
    // The report() call has to remain on the very next line, or the expected number is wrong.
    const unsigned line = __LINE__ + 1;
    ErrorReporter::report(std::runtime_error("The disk is full"), "Failed to write");
    const unsigned warnLine = stopCapture();
    ErrorReporter::info("Recording finished");
    ErrorReporter::info("");
    const std::string out = testing::internal::GetCapturedStdout();
    // TestBody() is the method googletest generates for a TEST_F body. The comparison is exact, so
    // an empty info text still prints its prefix, the space after it and a newline.
    EXPECT_EQ(out,
        "❌ ERROR: [ErrorReporterTest.cpp:" + std::to_string(line)
            + "] TestBody() - Failed to write: The disk is full\n"
              "⚠️ WARNING: [ErrorReporterTest.cpp:"
            + std::to_string(warnLine)
            + "] stopCapture() - stream stalled\n"
              "ℹ️ INFO: Recording finished\n"
              "ℹ️ INFO: \n");
    EXPECT_TRUE(presenter->alerts.empty());
}

TEST_F(ErrorReporterTest, AlertsGoThroughThePresenterAfterTheLogLine)
{
    testing::internal::CaptureStdout();
    // An empty context with the alert title "Writer"; the title appears only in the alert, not in
    // the line checked below.
    ErrorReporter::reportAndAlert(std::runtime_error("encoder gone"), "", "Writer");
    ErrorReporter::reportRecordingStartFailure(std::runtime_error("no display"));
    ErrorReporter::reportExportFailure(std::runtime_error("bad codec"));
    ErrorReporter::reportPermissionDenied("Microphone");
    ErrorReporter::reportInsufficientDiskSpace();
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_NE(out.find("] TestBody() - : encoder gone\n"), std::string::npos) << out;
    EXPECT_NE(out.find("] reportRecordingStartFailure(_:) - Failed to start recording: no display"),
        std::string::npos);
    // The ready-made failure reports log from inside the reporter, so their lines name its own
    // source file rather than this one.
    EXPECT_NE(out.find("[ErrorReporter.cpp:"), std::string::npos);
    EXPECT_NE(out.find("] reportExportFailure(_:) - Failed to export video: bad codec"),
        std::string::npos);
    EXPECT_EQ(out.find("Microphone"), std::string::npos); // the canned alerts only alert

    // Fatal on a mismatch, because the checks below index the list. The alerts are in the order of
    // the calls above.
    ASSERT_EQ(presenter->alerts.size(), 5u);
    EXPECT_EQ(presenter->alerts[0].title, "Writer");
    // The message is the context, a blank line and the error text; with an empty context the two
    // newlines remain.
    EXPECT_EQ(presenter->alerts[0].message, "\n\nencoder gone");
    EXPECT_EQ(presenter->alerts[1].title, "Recording Failed");
    EXPECT_EQ(presenter->alerts[1].message, "Failed to start recording\n\nno display");
    EXPECT_EQ(presenter->alerts[2].title, "Export Failed");
    EXPECT_EQ(presenter->alerts[3].title, "Permission Required");
    EXPECT_EQ(presenter->alerts[3].message,
        "Microphone permission is required for this feature. Please grant permission in your "
        "desktop's Settings > Privacy.");
    // The permission error's suggestion sends the user to the same place, named alike.
    EXPECT_NE(qv::RecordingError::permissionDenied(qv::PermissionType::microphone)
                  .recoverySuggestion()
                  .find("your desktop's Settings > Privacy > Microphone"),
        std::string::npos);
    EXPECT_EQ(presenter->alerts[4].title, "Insufficient Disk Space");
    EXPECT_EQ(presenter->alerts[4].message,
        "There is not enough disk space to continue recording. Please free up at least 1 GB "
        "and try again.");
    EXPECT_EQ(presenter->alerts[4].style, AlertStyle::critical);
    // The first four are warnings; only the disk space alert is critical.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(presenter->alerts[i].style, AlertStyle::warning);
}

TEST_F(ErrorReporterTest, ConfirmationIsTrueOnlyForTheConfirmButton)
{
    presenter->answer = true;
    EXPECT_TRUE(ErrorReporter::showConfirmation("Delete?", "Gone for good"));
    // Called without button texts, the reporter passes these defaults on to the presenter.
    EXPECT_EQ(presenter->buttons, (std::vector<std::string> { "OK", "Cancel" }));
    presenter->answer = false;
    EXPECT_FALSE(ErrorReporter::showConfirmation("Delete?", "Gone", "Delete", "Keep"));
    EXPECT_EQ(presenter->buttons, (std::vector<std::string> { "Delete", "Keep" }));

    // Without any window to ask, nothing is confirmed.
    ErrorReporter::setAlertPresenter(nullptr);
    EXPECT_FALSE(ErrorReporter::showConfirmation("Delete?", "Gone"));
}

TEST(JournalLog, FieldsNameTheSubsystemCategoryAndPriority)
{
    using qv::platform::JournalLog;
    // The order counts as well as the content, since the next check picks the priority by its
    // index. Priorities are syslog numbers: 3 is an error, 6 is informational.
    EXPECT_EQ(JournalLog::fields(JournalLog::Level::error, "com.quorvantelis.app", "ErrorReporter",
                  "[A.cpp:1] f() - x: y"),
        (std::vector<std::string> { "MESSAGE=[A.cpp:1] f() - x: y", "PRIORITY=3",
            "SYSLOG_IDENTIFIER=quorvantelis", "QV_SUBSYSTEM=com.quorvantelis.app",
            "QV_CATEGORY=ErrorReporter" }));
    EXPECT_EQ(JournalLog::fields(JournalLog::Level::info, "s", "c", "m")[1], "PRIORITY=6");
    // Without a journal on the machine a line is simply not kept; nothing fails.
    (void)JournalLog::send(JournalLog::Level::info, "s", "c", "multi\nline");
}
