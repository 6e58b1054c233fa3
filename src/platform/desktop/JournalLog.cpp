/*
 * Turns a message into journal fields and sends them in one call, either directly through send or
 * from Qt's message handler. The handler takes its subsystem from a global set at installation and
 * passes each message on to the handler it replaced.
 */
#include "platform/desktop/JournalLog.h"

#include <QString>
#include <QtGlobal>

#include <mutex>
#include <sys/uio.h>
#include <syslog.h>

#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>

namespace qv::platform {

namespace {

int priorityOf(JournalLog::Level level)
{
    switch (level) {
    case JournalLog::Level::error:
        return LOG_ERR;
    case JournalLog::Level::warning:
        return LOG_WARNING;
    case JournalLog::Level::info:
        return LOG_INFO;
    case JournalLog::Level::debug:
        return LOG_DEBUG;
    }
    // Reached only by a value outside the enumeration.
    return LOG_INFO;
}

std::string gQtSubsystem;
QtMessageHandler gPreviousHandler = nullptr;

void forwardQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    JournalLog::Level level = JournalLog::Level::info;
    switch (type) {
    case QtDebugMsg:
        level = JournalLog::Level::debug;
        break;
    case QtInfoMsg:
        level = JournalLog::Level::info;
        break;
    case QtWarningMsg:
        level = JournalLog::Level::warning;
        break;
    case QtCriticalMsg:
    // A fatal message has no level of its own here and is sent as an error.
    case QtFatalMsg:
        level = JournalLog::Level::error;
        break;
    }
    JournalLog::send(
        level, gQtSubsystem, context.category ? context.category : "default", text.toStdString());
    if (gPreviousHandler)
        gPreviousHandler(type, context, text);
}

} // namespace

std::vector<std::string> JournalLog::fields(
    Level level, std::string_view subsystem, std::string_view category, std::string_view message)
{
    // The first "=" ends a field's name, so a message may itself contain "=".
    return {
        "MESSAGE=" + std::string(message),
        "PRIORITY=" + std::to_string(priorityOf(level)),
        "SYSLOG_IDENTIFIER=quorvantelis",
        "QV_SUBSYSTEM=" + std::string(subsystem),
        "QV_CATEGORY=" + std::string(category),
    };
}

bool JournalLog::send(
    Level level, std::string_view subsystem, std::string_view category, std::string_view message)
{
    const auto lines = fields(level, subsystem, category, message);
    // These point into the strings of `lines`, which must stay alive and unchanged until the send
    // returns. Lengths are explicit, so line breaks stay inside the message.
    std::vector<iovec> vectors;
    vectors.reserve(lines.size());
    for (const auto& line : lines)
        vectors.push_back({ const_cast<char*>(line.data()), line.size() });
    return sd_journal_sendv(vectors.data(), static_cast<int>(vectors.size())) >= 0;
}

void JournalLog::installQtMessageHandler(std::string subsystem)
{
    // A second installation would get forwardQtMessage back as the previous handler, which would
    // then call itself without end. The subsystem of a later call is ignored.
    static std::once_flag once;
    std::call_once(once, [&] {
        // Set before the installation, since messages may arrive from any thread as soon as the
        // handler is in place.
        gQtSubsystem = std::move(subsystem);
        gPreviousHandler = qInstallMessageHandler(forwardQtMessage);
    });
}

} // namespace qv::platform
