/*
 * Formats failures and messages into single lines, writes them to the journal and the console, and
 * passes alerts to a replaceable presenter. The report functions meet in reportAt, which shares
 * writeLine with warn and info. Alerts and questions fetch the presenter at the moment of the
 * call, so it has to be installed beforehand; without one, an alert becomes a log warning and a
 * question is answered with no. The presenter pointer is the only shared state here, guarded by
 * its own mutex.
 */
#include "services/ErrorReporter.h"

#include "model/Constants.h"
#include "platform/core/Console.h"
#include "platform/desktop/JournalLog.h"
#include "services/ServicesLogging.h"

#include <mutex>

namespace qv {

namespace {

constexpr std::string_view kCategory = "ErrorReporter";

std::mutex gPresenterMutex;
std::shared_ptr<AlertPresenter> gPresenter;

// Returns a copy so that the mutex is released before a modal alert blocks, and so that the
// presenter stays alive if setAlertPresenter replaces it while the alert is open.
std::shared_ptr<AlertPresenter> presenter()
{
    std::lock_guard lock(gPresenterMutex);
    return gPresenter;
}

// The result is a view into the argument and lives no longer than it. A path without a slash comes
// back whole.
std::string_view lastPathComponent(std::string_view file)
{
    const auto slash = file.rfind('/');
    return slash == std::string_view::npos ? file : file.substr(slash + 1);
}

void writeLine(platform::JournalLog::Level level, std::string_view prefix, const std::string& line)
{
    // The journal gets the line without the prefix, which only the console shows; the level
    // travels beside it.
    platform::JournalLog::send(level, Constants::bundleIdentifier(), kCategory, line);
    platform::consoleLine(std::string(prefix) + line);
}

} // namespace

std::string ErrorReporter::errorLine(std::string_view file, unsigned line,
    std::string_view function, std::string_view context, std::string_view description)
{
    std::string text = "[";
    text += lastPathComponent(file);
    text += ":" + std::to_string(line) + "] ";
    text += function;
    text += " - ";
    text += context;
    text += ": ";
    text += description;
    return text;
}

std::string ErrorReporter::warningLine(
    std::string_view file, unsigned line, std::string_view function, std::string_view message)
{
    std::string text = "[";
    text += lastPathComponent(file);
    text += ":" + std::to_string(line) + "] ";
    text += function;
    text += " - ";
    text += message;
    return text;
}

// The parameters must go first, since they can hold spaces and "::" of their own: in "void
// qv::A::f(const std::string& s)" the later searches would otherwise stop inside the list. What is
// left shrinks to "qv::A::f" and then "f".
std::string ErrorReporter::functionName(std::string_view pretty)
{
    // Drop the parameters (and anything after them, such as a lambda's own name), then the
    // return type and the qualifying namespaces and classes.
    std::string_view name = pretty.substr(0, pretty.find('('));
    if (const auto space = name.rfind(' '); space != std::string_view::npos)
        name = name.substr(space + 1);
    if (const auto scope = name.rfind("::"); scope != std::string_view::npos)
        name = name.substr(scope + 2);
    // Text such as "void (anonymous namespace)::f()" is cut to "void " and then to nothing, so the
    // full text is returned instead.
    if (name.empty())
        return std::string(pretty);
    return std::string(name) + "()";
}

void ErrorReporter::reportAt(std::string_view description, std::string_view context,
    std::string_view file, unsigned line, std::string_view function)
{
    writeLine(platform::JournalLog::Level::error,
        "❌ ERROR: ", errorLine(file, line, function, context, description));
}

void ErrorReporter::report(
    const std::exception& error, std::string_view context, const Where& where)
{
    // Passing where on keeps the original caller's position; left out, the default argument would
    // record this line.
    report(std::string_view(error.what()), context, where);
}

void ErrorReporter::report(
    std::string_view errorDescription, std::string_view context, const Where& where)
{
    reportAt(errorDescription, context, where.file_name(), where.line(),
        functionName(where.function_name()));
}

void ErrorReporter::reportAndAlert(const std::exception& error, std::string_view context,
    std::string_view title, const Where& where)
{
    // Logged first because the alert blocks until it is dismissed.
    report(error, context, where);
    showAlert(title, std::string(context) + "\n\n" + error.what(), AlertStyle::warning);
}

void ErrorReporter::showAlert(std::string_view title, std::string_view message, AlertStyle style)
{
    if (auto shown = presenter()) {
        shown->showAlert(std::string(title), std::string(message), style);
        return;
    }
    qCWarning(lcServices).noquote() << "No window can show the alert" << QString::fromUtf8(title)
                                    << ":" << QString::fromUtf8(message);
}

void ErrorReporter::warn(std::string_view message, const Where& where)
{
    writeLine(platform::JournalLog::Level::error, "⚠️ WARNING: ",
        warningLine(where.file_name(), where.line(), functionName(where.function_name()), message));
}

void ErrorReporter::info(std::string_view message)
{
    writeLine(platform::JournalLog::Level::info, "ℹ️ INFO: ", std::string(message));
}

// Without a presenter the answer is false, so an action that needs consent does not go ahead
// unasked.
bool ErrorReporter::showConfirmation(std::string_view title, std::string_view message,
    std::string_view okTitle, std::string_view cancelTitle)
{
    if (auto shown = presenter())
        return shown->showConfirmation(std::string(title), std::string(message),
            std::string(okTitle), std::string(cancelTitle));
    qCWarning(lcServices).noquote()
        << "No window can ask" << QString::fromUtf8(title) << "; taken as cancelled";
    return false;
}

void ErrorReporter::reportRecordingStartFailure(const std::exception& error)
{
    // The logged position is this function's own, the same for every caller; the context and
    // function name identify the kind of failure. The stop and export variants work the same way.
    reportAt(error.what(), "Failed to start recording", __FILE__, __LINE__,
        "reportRecordingStartFailure(_:)");
    showAlert("Recording Failed", std::string("Failed to start recording\n\n") + error.what());
}

void ErrorReporter::reportRecordingStopFailure(const std::exception& error)
{
    reportAt(error.what(), "Failed to stop recording properly", __FILE__, __LINE__,
        "reportRecordingStopFailure(_:)");
    showAlert(
        "Recording Error", std::string("Failed to stop recording properly\n\n") + error.what());
}

void ErrorReporter::reportExportFailure(const std::exception& error)
{
    reportAt(error.what(), "Failed to export video", __FILE__, __LINE__, "reportExportFailure(_:)");
    showAlert("Export Failed", std::string("Failed to export video\n\n") + error.what());
}

// Alerts only: no error line is written, and the text reaches the log just when no presenter is
// installed.
void ErrorReporter::reportPermissionDenied(std::string_view type)
{
    showAlert("Permission Required",
        std::string(type) + " permission is required for this feature. Please grant permission in "
            + std::string(Constants::privacySettingsPath) + ".");
}

void ErrorReporter::reportInsufficientDiskSpace()
{
    showAlert("Insufficient Disk Space",
        "There is not enough disk space to continue recording. Please free up at least "
            + std::to_string(Constants::minimumDiskSpaceGB) + " GB and try again.",
        AlertStyle::critical);
}

// If this drops the last reference to the old presenter, its destructor runs with the mutex held,
// so it must not call back into the alert functions.
void ErrorReporter::setAlertPresenter(std::shared_ptr<AlertPresenter> shown)
{
    std::lock_guard lock(gPresenterMutex);
    gPresenter = std::move(shown);
}

} // namespace qv
