#pragma once
// The values of an INI settings file's top level ("[General]", or before any section) as the
// file spells them: the text after "=", its surrounding blanks trimmed, quotes, commas and
// escapes left as typed, continued lines ("\" at a line's end) joined with their line breaks.
// QSettings reads such text as what it means (a text with a comma becomes a list, quotes are
// dropped), which cannot be turned back into what was typed. Keys are matched as written, so
// only keys of plain letters and digits are found; a key written twice gives its last value.
// A plain function: any thread.

#include <QByteArray>
#include <QString>

#include <map>

namespace qv::platform {

struct IniFileText {
    static std::map<QString, QByteArray> topLevelValues(const QByteArray& file);
};

} // namespace qv::platform
