/*
 * Turns JSON values into the model's basic types and back, and handles whole documents as files
 * and text. The readers check the JSON type before taking a value and report a ModelJsonError with
 * an empty field; the pair and rectangle readers and the header's templates add index and key as
 * the error travels outwards. Text from readFile can go to parseDocument and its result to the
 * readers, while the writers' results go to the dump functions. The file URL functions share one
 * text form, and the date functions one reference date, so each pair must change together.
 */
#include "model/ModelJson.h"

#include "model/HexDigit.h"

#include <cmath>
#include <fstream>
#include <limits>

namespace qv::json {

namespace {

const char* typeName(const Json& value)
{
    return value.type_name();
}

ModelJsonError wrongType(const char* expected, const Json& value)
{
    return ModelJsonError({}, std::string("expected ") + expected + ", found " + typeName(value));
}

// Seconds between the Unix epoch and 1 January 2001 00:00:00 UTC, the reference date of the
// manifest's dates.
constexpr std::int64_t kReferenceDateUnixSeconds = 978307200;
// Dates further than this from the reference date do not fit the clock's nanosecond count.
constexpr double kMaxReferenceSeconds = 8.0e9;

bool isUnreserved(unsigned char c)
{
    // The slash passes so that path separators stay as they are. The percent sign does not: a name
    // holding %20 is written as %2520, which readFileUrl decodes back to %20.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
        || c == '.' || c == '_' || c == '~' || c == '/';
}

// Replaces every "/" by "\/": in JSON text a slash can only stand inside a string, so this is
// the escaped form of the same document.
std::string escapeSlashes(std::string text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '/')
            out += '\\';
        out += c;
    }
    return out;
}

} // namespace

void expectObject(const Json& value)
{
    // Calling find() on a value that is no object just returns end(), so without this check an
    // array would be reported as a missing key.
    if (!value.is_object())
        throw wrongType("an object", value);
}

double readDouble(const Json& value)
{
    if (!value.is_number())
        throw wrongType("a number", value);
    // Whole numbers are accepted as well: 5 reads as 5.0.
    double number = value.get<double>();
    if (!std::isfinite(number))
        throw ModelJsonError({}, "number out of range");
    return number;
}

bool readBool(const Json& value)
{
    if (!value.is_boolean())
        throw wrongType("true or false", value);
    return value.get<bool>();
}

std::int64_t readInteger(const Json& value)
{
    // Must come before the next test, because is_number_integer() is also true for unsigned
    // values. Without the limit, 9223372036854775808 would turn into a negative number in the
    // cast.
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw ModelJsonError({}, "integer out of range");
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        // A whole number written with a fraction ("60.0") is still an integer.
        double number = value.get<double>();
        // The bounds lie just inside the 64-bit range of about 9.223e18, so the cast cannot
        // overflow. 60.0 gives 60, while 60.5 and 1e19 are refused.
        if (std::isfinite(number) && std::trunc(number) == number && number >= -9.2e18
            && number <= 9.2e18)
            return static_cast<std::int64_t>(number);
        throw ModelJsonError({}, "expected an integer");
    }
    throw wrongType("an integer", value);
}

std::string readString(const Json& value)
{
    if (!value.is_string())
        throw wrongType("a string", value);
    return value.get<std::string>();
}

namespace {
platform::Point readPair(const Json& value)
{
    if (!value.is_array())
        throw wrongType("an array of two numbers", value);
    // Elements beyond the first two are ignored, as unknown keys are.
    if (value.size() < 2)
        throw ModelJsonError({}, "expected an array of two numbers");
    double a, b;
    try {
        a = readDouble(value[0]);
    } catch (const ModelJsonError& error) {
        throw error.withOuterField("[0]");
    }
    try {
        b = readDouble(value[1]);
    } catch (const ModelJsonError& error) {
        throw error.withOuterField("[1]");
    }
    return { a, b };
}
} // namespace

platform::Point readPoint(const Json& value)
{
    return readPair(value);
}

platform::Size readSize(const Json& value)
{
    auto pair = readPair(value);
    return { pair.x, pair.y };
}

platform::Rect readRect(const Json& value)
{
    if (!value.is_array())
        throw wrongType("an array [[x, y], [width, height]]", value);
    if (value.size() < 2)
        throw ModelJsonError({}, "expected an array [[x, y], [width, height]]");
    platform::Point origin;
    platform::Size size;
    try {
        origin = readPoint(value[0]);
    } catch (const ModelJsonError& error) {
        // A bad y in the origin was marked [1] by readPair and gains [0] here, then the key in
        // required, so the error locates the number within the record.
        throw error.withOuterField("[0]");
    }
    try {
        size = readSize(value[1]);
    } catch (const ModelJsonError& error) {
        throw error.withOuterField("[1]");
    }
    return platform::Rect(origin, size);
}

Uuid readUuid(const Json& value)
{
    // get_ref would throw the library's own type error on another type, which the handlers for
    // ModelJsonError would not catch.
    if (!value.is_string())
        throw wrongType("an identifier string", value);
    auto id = Uuid::fromString(value.get_ref<const std::string&>());
    if (!id)
        throw ModelJsonError({}, "malformed identifier");
    return *id;
}

std::filesystem::path readFileUrl(const Json& value)
{
    if (!value.is_string())
        throw wrongType("a URL string", value);
    const auto& text = value.get_ref<const std::string&>();
    constexpr std::string_view kScheme = "file://";
    if (text.size() < kScheme.size() || text.compare(0, kScheme.size(), kScheme) != 0)
        throw ModelJsonError({}, "not a file URL");
    std::string_view rest = std::string_view(text).substr(kScheme.size());
    // Only a local host is meaningful for a file URL.
    if (rest.starts_with("localhost"))
        rest.remove_prefix(9);
    if (!rest.starts_with('/'))
        throw ModelJsonError({}, "not a file URL");
    std::string path;
    path.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(rest[i]);
        // Escapes are decoded before the other tests, so %3F puts a question mark into the path
        // while a bare one ends it.
        if (c == '%') {
            // The length test comes first, so no digit is read past the end: in /a%4 the percent
            // sign is at index 2, and 2 + 2 reaches the size of 4.
            if (i + 2 >= rest.size() || hexDigitValue(rest[i + 1]) < 0
                || hexDigitValue(rest[i + 2]) < 0)
                throw ModelJsonError({}, "malformed URL escape");
            int high = hexDigitValue(rest[i + 1]);
            int low = hexDigitValue(rest[i + 2]);
            char decoded = static_cast<char>(high * 16 + low);
            if (decoded == '\0')
                throw ModelJsonError({}, "URL holds a NUL character");
            path += decoded;
            // Skips the two digits; the loop's own step moves past the percent sign.
            i += 2;
        } else if (c <= 0x20 || c == 0x7F || c == '"' || c == '<' || c == '>' || c == '\\'
            || c == '^' || c == '`' || c == '{' || c == '|' || c == '}' || c >= 0x80) {
            throw ModelJsonError({}, "URL holds a character that must be escaped");
        } else if (c == '?' || c == '#') {
            break; // a query or fragment is not part of the file's location
        } else {
            path += static_cast<char>(c);
        }
    }
    return std::filesystem::path(path);
}

std::chrono::system_clock::time_point readReferenceDate(const Json& value)
{
    double seconds = readDouble(value);
    // The latest date allowed is 8.0e9 + 978307200, about 8.98e9 seconds after the Unix epoch.
    // That is 8.98e18 nanoseconds, still under the 64-bit limit of about 9.22e18.
    if (seconds < -kMaxReferenceSeconds || seconds > kMaxReferenceSeconds)
        throw ModelJsonError({}, "date out of range");
    auto sinceEpoch = std::chrono::duration<double>(seconds + kReferenceDateUnixSeconds);
    return std::chrono::system_clock::time_point(
        std::chrono::round<std::chrono::system_clock::duration>(sinceEpoch));
}

Json number(double value)
{
    // The library writes a non-finite number as null, which required would then refuse on reading,
    // so the failure is raised while writing.
    if (!std::isfinite(value))
        throw ModelJsonError({}, "cannot write a number that is infinite or not a number");
    return Json(value);
}

Json point(const platform::Point& value)
{
    return Json::array({ number(value.x), number(value.y) });
}

Json size(const platform::Size& value)
{
    return Json::array({ number(value.width), number(value.height) });
}

Json rect(const platform::Rect& value)
{
    return Json::array({ point(value.origin()), size(value.size()) });
}

Json fileUrl(const std::filesystem::path& value)
{
    if (value.empty())
        throw ModelJsonError({}, "empty file location");
    std::string path = value.string();
    // A relative path is resolved against the process's current directory, so the stored URL
    // depends on that directory at the time of writing.
    if (!value.is_absolute()) {
        std::error_code error;
        path = std::filesystem::absolute(value, error).string();
        if (error)
            throw ModelJsonError({}, "cannot make the location absolute: " + error.message());
    }
    std::string url = "file://";
    url.reserve(url.size() + path.size());
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (char ch : path) {
        // Where char is signed, a byte of 0x80 or more would give a negative index into kDigits.
        auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            url += ch;
        } else {
            url += '%';
            url += kDigits[c >> 4];
            url += kDigits[c & 0x0F];
        }
    }
    return Json(url);
}

Json referenceDate(std::chrono::system_clock::time_point value)
{
    // A double holds present-day Unix seconds in steps of about 0.24 microseconds, so a date need
    // not read back to the same clock tick.
    auto sinceEpoch = std::chrono::duration<double>(value.time_since_epoch()).count();
    return number(sinceEpoch - static_cast<double>(kReferenceDateUnixSeconds));
}

Json parseDocument(
    std::string_view text, const std::string& fileName, std::size_t maxBytes, int maxDepth)
{
    if (text.size() > maxBytes)
        throw ModelJsonError(
            {}, "file is larger than " + std::to_string(maxBytes) + " bytes", fileName);
    // Refuse deep nesting before the parser recurses into it.
    int depth = 0;
    // Brackets inside strings must not count: ["[["] has depth 1, not 3. The escape flag keeps an
    // escaped quote from ending the string, and the second of two backslashes clears it again.
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With a limit of 64, the 64th open bracket passes and the 65th fails.
            if (++depth > maxDepth)
                throw ModelJsonError(
                    {}, "nested deeper than " + std::to_string(maxDepth) + " levels", fileName);
        } else if (c == ']' || c == '}') {
            // A stray closing bracket can take the count below zero; the parser rejects the text
            // there at the latest.
            --depth;
        }
    }
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& error) {
        throw ModelJsonError({}, std::string("not valid JSON: ") + error.what(), fileName);
    }
}

std::string readFile(const std::filesystem::path& file, std::size_t maxBytes)
{
    std::error_code error;
    auto bytes = std::filesystem::file_size(file, error);
    if (error)
        throw ModelJsonError({}, "cannot read the file: " + error.message(), file.string());
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (bytes > maxBytes)
        throw ModelJsonError(
            {}, "file is larger than " + std::to_string(maxBytes) + " bytes", file.string());
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw ModelJsonError({}, "cannot open the file", file.string());
    std::string text;
    text.resize(static_cast<std::size_t>(bytes));
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // The file may have shrunk since its size was taken. Such a short read sets the stream's end
    // and fail flags but not bad(), so the bytes that arrived are returned without an error; bytes
    // added meanwhile are not read.
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad())
        throw ModelJsonError({}, "cannot read the file", file.string());
    return text;
}

namespace {
std::string dumpChecked(const Json& document, int indent)
{
    try {
        // dump() throws on invalid UTF-8 under its default error handling.
        return escapeSlashes(document.dump(indent));
    } catch (const Json::exception&) {
        // Writing text that is no valid UTF-8 would make a file no reader accepts.
        throw ModelJsonError({}, "a text is not valid UTF-8");
    }
}
} // namespace

std::string dumpPretty(const Json& document)
{
    return dumpChecked(document, 2);
}

std::string dumpCompact(const Json& document)
{
    // A negative indent makes dump() put the document on one line.
    return dumpChecked(document, -1);
}

} // namespace qv::json
