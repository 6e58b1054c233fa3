#pragma once
// Points DISPLAY elsewhere for the scope (a server of the test's own, or one that is not there),
// or removes it, as a process started there would see it; the variable is put back after.
// Header-only.

#include <cstdlib>
#include <optional>
#include <string>

namespace qv::test {

class DisplayVariable {
public:
    // Null removes the variable.
    explicit DisplayVariable(const char* display)
    {
        if (const char* old = std::getenv("DISPLAY"))
            m_saved = old;
        if (display)
            ::setenv("DISPLAY", display, 1);
        else
            ::unsetenv("DISPLAY");
    }
    ~DisplayVariable()
    {
        if (m_saved)
            ::setenv("DISPLAY", m_saved->c_str(), 1);
        else
            ::unsetenv("DISPLAY");
    }
    DisplayVariable(const DisplayVariable&) = delete;
    DisplayVariable& operator=(const DisplayVariable&) = delete;

private:
    std::optional<std::string> m_saved;
};

} // namespace qv::test
