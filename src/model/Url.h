#pragma once
// A URL kept as its text: read from a file and written back unchanged, whatever its scheme
// ("https:", "data:", a relative reference). A "file:" URL also names a local file. A plain
// value: any thread.

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

class Url {
public:
    // An empty text, which parse() never gives: only a value to be assigned over.
    Url() = default;

    // The text when it is a URL: only the characters a URL may hold, each "%" followed by two
    // hexadecimal digits, and a scheme (the part before a ":" that comes before any "/", "?"
    // or "#") of a letter followed by letters, digits, "+", "-" or "."; none otherwise.
    static std::optional<Url> parse(std::string_view text);
    // The "file://" URL of a local file, escaped; a relative path is made absolute first.
    // Throws ModelJsonError for an empty path.
    static Url fromLocalFile(const std::filesystem::path& file);

    const std::string& text() const { return m_text; }
    // The local file a "file:" URL names (on this host, without query or fragment); none for
    // any other URL.
    std::optional<std::filesystem::path> localFile() const;

    bool operator==(const Url&) const = default;

private:
    explicit Url(std::string text)
        : m_text(std::move(text))
    {
    }

    std::string m_text;
};

// The URL's text; reading fails with ModelJsonError for a string that is no URL, writing for
// an empty one.
void to_json(nlohmann::json& json, const Url& url);
void from_json(const nlohmann::json& json, Url& url);

} // namespace qv
