#pragma once
// The base of the system's error types that carry the description the user sees: what() and
// errorDescription() give it. Each type adds its code and payloads and builds its cases through
// named factories. A plain copyable value; any thread.

#include <exception>
#include <string>
#include <utility>

namespace qv::platform {

class DescribedError : public std::exception {
public:
    const std::string& errorDescription() const { return m_description; }
    const char* what() const noexcept override { return m_description.c_str(); }

protected:
    explicit DescribedError(std::string description)
        : m_description(std::move(description))
    {
    }

private:
    std::string m_description;
};

} // namespace qv::platform
