/*
 * Checks the texts a recording error offers and how it behaves as a C++ exception. An error can be
 * built from a plain message or from another exception; in both cases the detail ends up in the
 * description, while the failure reason and recovery suggestion stay fixed for the kind of error.
 * Code that catches the error through std::exception can still recover its code and permission
 * type.
 */
#include "model/RecordingError.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace qv;

// The texts are compared in full, so a changed word, blank or full stop in the model must be
// repeated here.
TEST(RecordingErrorTest, TextsOfEveryCase)
{
    // Pairs an error with the three texts it must give: description, failure reason and recovery
    // suggestion, in that order.
    struct Row {
        RecordingError error;
        const char* description;
        const char* reason;
        const char* suggestion;
    };
    // Screen recording has its own wording because the app must be reopened after the grant, while
    // camera and microphone share one pattern with the device name filled in. Adjacent literals
    // join without a separator, so a blank at a break belongs to the expected text. Filling the
    // vector from this list copies the rows, so the error type must be copyable.
    const std::vector<Row> rows = {
        { RecordingError::permissionDenied(PermissionType::screenRecording),
            "Screen Recording permission is required. If you just granted it, quit and reopen "
            "quorvantelis so the desktop applies the permission.",
            "Missing Screen Recording permission",
            "Allow screen recording for quorvantelis in your desktop's privacy settings, then quit "
            "and "
            "reopen the app." },
        { RecordingError::permissionDenied(PermissionType::camera),
            "Permission denied for Camera. Please grant access in your desktop's privacy settings.",
            "Missing Camera permission",
            "Open your desktop's Settings > Privacy > Camera and grant permission to "
            "quorvantelis." },
        { RecordingError::permissionDenied(PermissionType::microphone),
            "Permission denied for Microphone. Please grant access in your desktop's privacy "
            "settings.",
            "Missing Microphone permission",
            "Open your desktop's Settings > Privacy > Microphone and grant permission to "
            "quorvantelis." },
        { RecordingError::fileWriteError("No space left on device"),
            "Failed to write recording file: No space left on device", "File write failed",
            "Check that you have write permissions to the output directory and sufficient disk "
            "space." },
        { RecordingError::invalidConfiguration("Cannot determine available disk space"),
            "Invalid recording configuration: Cannot determine available disk space",
            "Invalid configuration",
            "Review your recording settings and ensure all required fields are properly "
            "configured." },
        { RecordingError::unknown("boom"), "An unknown error occurred: boom", "Unknown error",
            "Try restarting the application or your computer." },
        { RecordingError::captureDeviceUnavailable(),
            "The selected capture device is unavailable. Please select a different device.",
            "Device unavailable",
            "Try selecting a different capture device or reconnecting the device." },
        { RecordingError::encoderInitializationFailed(),
            "Failed to initialize video encoder. The selected resolution may not be supported.",
            "Encoder initialization failed",
            "Try using a different encoder (H.265 instead of H.264) or lower resolution." },
        { RecordingError::streamInterrupted(),
            "Recording stream was interrupted. The recording has been stopped.",
            "Stream interrupted",
            "The partial recording has been saved. Try starting a new recording." },
        { RecordingError::insufficientDiskSpace(),
            "Insufficient disk space to continue recording. Please free up space and try again.",
            "Insufficient disk space",
            "Free up at least 1GB of disk space before starting a new recording." },
        { RecordingError::outputDirectoryNotWritable(),
            "Cannot write to the selected output directory. Please choose a different location.",
            "Output directory not writable", "Select a different output directory in Settings." },
    };
    for (const Row& row : rows) {
        // Adds the row's description to any failure below, which would otherwise not tell which
        // error was being checked.
        SCOPED_TRACE(row.description);
        EXPECT_EQ(row.error.localizedDescription(), row.description);
        // The inherited text must match the description, so a handler that knows only
        // std::exception shows the same message. The comparison is by characters, not by pointer.
        EXPECT_STREQ(row.error.what(), row.description);
        EXPECT_EQ(row.error.failureReason(), row.reason);
        EXPECT_EQ(row.error.recoverySuggestion(), row.suggestion);
    }
}

// The detail must not leak into the failure reason, which stays "File write failed" whatever
// caused the error.
TEST(RecordingErrorTest, UnderlyingErrorTravelsInsideTheDescriptionOnly)
{
    // Wraps an exception without throwing it; the pointer keeps it alive for as long as the error
    // holds it.
    auto underlying = std::make_exception_ptr(std::runtime_error("disk on fire"));
    RecordingError error = RecordingError::fileWriteError(underlying);
    EXPECT_EQ(error.code(), RecordingError::Code::fileWriteError);
    // The description is a fixed prefix followed by the underlying exception's own text.
    EXPECT_EQ(error.localizedDescription(), "Failed to write recording file: disk on fire");
    EXPECT_EQ(error.failureReason(), "File write failed");
    // Rethrowing shows that the original type and message survive. The pointer must not be null
    // here, which holds because the error was built from one.
    EXPECT_EQ(qv::test::thrownText<std::runtime_error>(
                  [&] { std::rethrow_exception(error.underlying()); }),
        "disk on fire");

    // An underlying error with an empty description leaves the trailing blank.
    EXPECT_EQ(RecordingError::fileWriteError(std::make_exception_ptr(std::runtime_error("")))
                  .localizedDescription(),
        "Failed to write recording file: ");
    // Something thrown that is no std::exception has no description.
    EXPECT_EQ(RecordingError::unknown(std::make_exception_ptr(42)).localizedDescription(),
        "An unknown error occurred: ");
}

// Confirms that the error derives publicly from std::exception, since the handler would not match
// otherwise.
TEST(RecordingErrorTest, IsThrownAndCaughtAsAnException)
{
    try {
        throw RecordingError::permissionDenied(PermissionType::screenRecording);
    } catch (const std::exception& e) {
        // The pointer form of the cast yields null on a mismatch instead of throwing.
        const auto* error = dynamic_cast<const RecordingError*>(&e);
        // Ends the test on a null pointer, before the lines below use it.
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->code(), RecordingError::Code::permissionDenied);
        // The permission passed to the factory is kept as a value, so a handler need not parse the
        // text to learn which one is missing.
        EXPECT_EQ(error->permissionType(), PermissionType::screenRecording);
    }
}
