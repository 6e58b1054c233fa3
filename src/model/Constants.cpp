#include "model/Constants.h"

#include <QGuiApplication>

namespace qv::Constants {

std::string bundleIdentifierFor(std::string_view declaredIdentifier)
{
    return std::string(declaredIdentifier.empty() ? kDefaultBundleIdentifier : declaredIdentifier);
}

const std::string& bundleIdentifier()
{
    // desktopFileName() only reads a static the application set; no QGuiApplication is needed.
    static const std::string identifier
        = bundleIdentifierFor(QGuiApplication::desktopFileName().toStdString());
    return identifier;
}

} // namespace qv::Constants
