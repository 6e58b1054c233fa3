#pragma once
// The one place that reports failures, warnings and notable events: to the journal (category
// "ErrorReporter") and as console lines on standard output, and, where the user must know, as
// a modal alert through the installed AlertPresenter.
// Thread: report, warn and info from any thread; everything that alerts on the main thread.

#include "services/AlertPresenter.h"

#include <exception>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>

namespace qv {

class ErrorReporter {
public:
    ErrorReporter() = delete;

    using Where = std::source_location;

    // "[File.cpp:12] function() - context: description" after "❌ ERROR: ".
    static void report(const std::exception& error, std::string_view context,
        const Where& where = Where::current());
    static void report(std::string_view errorDescription, std::string_view context,
        const Where& where = Where::current());
    // report, then an alert with the context, a blank line and the description.
    static void reportAndAlert(const std::exception& error, std::string_view context,
        std::string_view title = "Error", const Where& where = Where::current());
    static void showAlert(
        std::string_view title, std::string_view message, AlertStyle style = AlertStyle::warning);
    // "[File.cpp:12] function() - message" after "⚠️ WARNING: ".
    static void warn(std::string_view message, const Where& where = Where::current());
    // The bare message after "ℹ️ INFO: ".
    static void info(std::string_view message);
    // True only when the user chose the confirm button; false without any presenter.
    static bool showConfirmation(std::string_view title, std::string_view message,
        std::string_view okTitle = "OK", std::string_view cancelTitle = "Cancel");

    static void reportRecordingStartFailure(const std::exception& error);
    static void reportRecordingStopFailure(const std::exception& error);
    static void reportExportFailure(const std::exception& error);
    static void reportPermissionDenied(std::string_view type);
    static void reportInsufficientDiskSpace();

    // The windows install their presenter; nullptr removes it (alerts are then only logged).
    static void setAlertPresenter(std::shared_ptr<AlertPresenter> presenter);

    // The pieces of a line, for callers and tests that need the exact text.
    static std::string errorLine(std::string_view file, unsigned line, std::string_view function,
        std::string_view context, std::string_view description);
    static std::string warningLine(
        std::string_view file, unsigned line, std::string_view function, std::string_view message);
    // "void qv::Coordinator::stop(int)" -> "stop()": the function as a reader names it.
    static std::string functionName(std::string_view prettyFunction);

private:
    static void reportAt(std::string_view description, std::string_view context,
        std::string_view file, unsigned line, std::string_view function);
};

} // namespace qv
