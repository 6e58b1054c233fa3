#pragma once
// The rewrite of a finished fragmented movie into an ordinary one (stream copy, index in front),
// beside it under a hidden name; the movie writer's finish and the export use it. Pure file
// work on the caller's thread.

#include "platform/writer/AssetWriterError.h"
#include "platform/writer/AssetWriterSettings.h"

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

namespace qv::platform {

struct MovieRewrite {
    // Why the folder cannot take a rewrite of the movie; empty when it can, or when the file
    // system does not say.
    static std::optional<std::string> lackOfRoom(const std::filesystem::path& movie);
    // A hidden name beside the movie for its rewrite.
    static std::filesystem::path temporaryNameFor(const std::filesystem::path& movie);
    // Rewrites source into target, which it creates exclusively and syncs before it returns.
    // Gives up as soon as `stopping` is set.
    static std::optional<AssetWriterError> run(const std::filesystem::path& source,
        const std::filesystem::path& target, ContainerType container,
        const std::atomic<bool>& stopping);
};

} // namespace qv::platform
