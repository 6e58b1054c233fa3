/*
 * Checks, builds and converts URLs held as text. Text from JSON passes through parse before it
 * becomes a Url, and localFile interprets the stored text again on each call.
 */
#include "model/Url.h"

#include "model/HexDigit.h"
#include "model/ModelJson.h"

#include <cctype>

namespace qv {

namespace {

bool isUrlCharacter(unsigned char c)
{
    if (std::isalnum(c))
        return true;
    constexpr std::string_view kAllowed = "-._~:/?#[]@!$&'()*+,;=%";
    // Bytes from 0x80 up are not in the list, so unescaped UTF-8 letters are refused unless the C
    // locale counts them as alphanumeric.
    return c < 0x80 && kAllowed.find(static_cast<char>(c)) != std::string_view::npos;
}

bool isSchemeCharacter(unsigned char c)
{
    return std::isalnum(c) || c == '+' || c == '-' || c == '.';
}

} // namespace

std::optional<Url> Url::parse(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!isUrlCharacter(c))
            return std::nullopt;
        // The length test comes first so that both digits exist before they are read: "%4" has
        // size 2, and 0 + 2 >= 2 refuses it.
        if (c == '%'
            && (i + 2 >= text.size() || hexDigitValue(text[i + 1]) < 0
                || hexDigitValue(text[i + 2]) < 0))
            return std::nullopt;
    }
    const std::size_t colon = text.find(':');
    // Without "/", "?" or "#" the search gives npos, which is larger than any colon position. In
    // "a/b:c" the colon at 3 follows the slash at 1, so the text is a relative reference and no
    // scheme is checked.
    if (colon != std::string_view::npos && colon < text.find_first_of("/?#")) {
        const std::string_view scheme = text.substr(0, colon);
        if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front())))
            return std::nullopt;
        for (char c : scheme)
            if (!isSchemeCharacter(static_cast<unsigned char>(c)))
                return std::nullopt;
    }
    return Url(std::string(text));
}

Url Url::fromLocalFile(const std::filesystem::path& file)
{
    return Url(json::fileUrl(file).get<std::string>());
}

std::optional<std::filesystem::path> Url::localFile() const
{
    constexpr std::string_view kScheme = "file:";
    if (m_text.size() < kScheme.size())
        return std::nullopt;
    // Compared in lower case, so "FILE:" matches too; the lower-case prefix is put back below.
    for (std::size_t i = 0; i < kScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(m_text[i])) != kScheme[i])
            return std::nullopt;
    std::string rest = m_text.substr(kScheme.size());
    // "file:/path" names the same file as "file:///path".
    if (rest.starts_with('/') && !rest.starts_with("//"))
        rest = "//" + rest;
    try {
        return json::readFileUrl(json::Json("file:" + rest));
    } catch (const ModelJsonError&) {
        return std::nullopt; // another host's file, or a location no file can have
    }
}

void to_json(nlohmann::json& json, const Url& url)
{
    // Nothing is written that could not be read again.
    if (url.text().empty())
        throw ModelJsonError({}, "cannot write an empty URL");
    json = url.text();
}

void from_json(const nlohmann::json& json, Url& url)
{
    if (!json.is_string())
        throw ModelJsonError({}, std::string("expected a URL string, found ") + json.type_name());
    auto parsed = Url::parse(json.get_ref<const std::string&>());
    if (!parsed)
        throw ModelJsonError({}, "not a URL");
    // Assigned only after parsing succeeded, so a failed read leaves the target as it was.
    url = std::move(*parsed);
}

} // namespace qv
