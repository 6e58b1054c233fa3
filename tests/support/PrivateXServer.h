#pragma once
// An X server of the test's own (Xvfb, 1920 by 1080, RandR, MIT-SCREEN-SAVER), so that changing
// its monitors or its screen saver disturbs no other test. Header-only; stopped when destroyed.

#include <QProcess>
#include <QStringList>

#include <string>

namespace qv::test {

class PrivateXServer {
public:
    PrivateXServer()
    {
        // The server picks a free display and writes its number to standard output.
        m_process.start(QStringLiteral("Xvfb"),
            { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1920x1080x24"),
                QStringLiteral("+extension"), QStringLiteral("RANDR"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp") });
        if (m_process.waitForReadyRead(20000))
            m_name = ":" + m_process.readLine().trimmed().toStdString();
    }
    ~PrivateXServer()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& name() const { return m_name; }

private:
    QProcess m_process;
    std::string m_name;
};

} // namespace qv::test
