/*
 * Scans the file line by line, remembering whether the current section is the top level, and
 * stores each key's raw value.
 */
#include "platform/desktop/IniFileText.h"

#include <QList>

namespace qv::platform {
namespace {

// A value continues on the next line when its line ends in an odd number of backslashes (an
// even number are escaped backslashes).
bool continues(const QByteArray& line)
{
    // Counted back from the end: "a\" has one and continues, "a\\" has two and does not.
    qsizetype backslashes = 0;
    for (qsizetype i = line.size(); i > 0 && line[i - 1] == '\\'; --i)
        ++backslashes;
    return backslashes % 2 == 1;
}

} // namespace

std::map<QString, QByteArray> IniFileText::topLevelValues(const QByteArray& file)
{
    std::map<QString, QByteArray> values;
    const QList<QByteArray> lines = file.split('\n');
    bool topLevel = true;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#'))
            continue;
        if (trimmed.startsWith('[')) {
            const QByteArray section = trimmed.mid(1, trimmed.indexOf(']') - 1).trimmed();
            topLevel = section.compare("General", Qt::CaseInsensitive) == 0;
            continue;
        }
        // The first "=" splits the line, so "a=b=c" gives the key "a" and the value "b=c".
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        QByteArray value = line.mid(equals + 1);
        // Done in other sections too, where the value is dropped: otherwise a continued line that
        // looks like "[General]" or "key=value" would be read as one.
        while (continues(value) && i + 1 < lines.size())
            value += '\n' + lines[++i];
        if (topLevel)
            values[QString::fromUtf8(line.left(equals).trimmed())] = value.trimmed();
    }
    return values;
}

} // namespace qv::platform
