/*
 * Builds the audio, video and save groups of recording settings. The audio switches are bound
 * directly to boolean keys, while each video picker gets a binding that turns stored values into
 * the tags of its choices and replaces unusable ones on reading, except for the frame rate, which
 * is passed through as stored. The folder row works in a loop through the store: the button writes
 * "outputDirectory", the observer calls refreshFolder, and that rewrites the label.
 */
#include "ui/settings/OutputView.h"

#include "model/Constants.h"
#include "model/OutputFormat.h"
#include "model/ResolutionMode.h"
#include "model/VideoEncoder.h"
#include "model/VideoQuality.h"
#include "platform/desktop/SettingsStore.h"
#include "ui/settings/CompactButton.h"
#include "ui/settings/ElidedLabel.h"
#include "ui/settings/SDivider.h"
#include "ui/settings/SForm.h"
#include "ui/settings/SGroupBox.h"
#include "ui/settings/SItem.h"
#include "ui/settings/SPicker.h"
#include "ui/settings/SToggle.h"
#include "ui/settings/SettingsText.h"
#include "ui/settings/StoredSetting.h"

#include <QDir>
#include <QFileInfo>
#include <QVBoxLayout>

#include <limits>

namespace qv::ui {
namespace {

QString text(std::string_view view)
{
    // The length is passed because a string_view is not promised to end in a null character.
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

// Like the other bindings here, this holds a getter, a setter and the list of keys the value
// depends on. The getter returns a tag in the same form the constructor gives the picker's
// choices.
Binding<QVariant> resolutionBinding()
{
    return { [] {
                const int64_t stored = StoredSetting::readInteger(QStringLiteral("resolution"), 1);
                // The stored number has 64 bits but the lookup takes an int. Without this test
                // 4294967297 would narrow to 1 and pass for a choice the user never made.
                const bool fits = stored >= std::numeric_limits<int>::min()
                    && stored <= std::numeric_limits<int>::max();
                const auto mode
                    = fits ? resolutionModeFromRawValue(static_cast<int>(stored)) : std::nullopt;
                // An unset key was already read as 1 above; this second fallback covers numbers
                // that are out of range or match no mode.
                return QVariant(rawValue(mode.value_or(ResolutionMode::normal)));
            },
        [](const QVariant& tag) {
            StoredSetting::write(QStringLiteral("resolution"), tag.toInt());
        },
        { QStringLiteral("resolution") } };
}

// The stored rate is not compared with the offered ones: a stored 50 comes back as 50 whether or
// not the list has it. The getter returns a qlonglong, the type the constructor uses for the rate
// tags.
Binding<QVariant> frameRateBinding()
{
    return { [] {
                return QVariant::fromValue<qlonglong>(
                    StoredSetting::readInteger(QStringLiteral("frameRate"), 60));
            },
        [](const QVariant& tag) { StoredSetting::write(QStringLiteral("frameRate"), tag.toInt()); },
        { QStringLiteral("frameRate") } };
}

Binding<QVariant> qualityBinding()
{
    return { [] {
                const auto quality = videoQualityFromRawValue(
                    StoredSetting::readNumber(QStringLiteral("videoQuality"), 1.0));
                // A number that matches no quality shows as high. The getter does not write, so
                // the stored number stays until the user picks.
                return QVariant(rawValue(quality.value_or(VideoQuality::high)));
            },
        [](const QVariant& tag) {
            StoredSetting::write(QStringLiteral("videoQuality"), tag.toDouble());
        },
        { QStringLiteral("videoQuality") } };
}

// The two fallbacks differ: an unset key is looked up as "mov", while text that matches no known
// format shows as mp4. Changing one does not change the other.
Binding<QVariant> formatBinding()
{
    return { [] {
                const QString stored = StoredSetting::readText(
                    QStringLiteral("outputFormat"), QStringLiteral("mov"));
                const auto format = outputFormatFromRawValue(stored.toStdString());
                return QVariant(text(rawValue(format.value_or(OutputFormat::mp4))));
            },
        [](const QVariant& tag) {
            StoredSetting::write(QStringLiteral("outputFormat"), tag.toString());
        },
        { QStringLiteral("outputFormat") } };
}

// The picker reads and watches "videoEncoder" alone. A pick writes the same text to two keys, so
// after a pick they agree, but a change made elsewhere to "encoder" does not show here.
Binding<QVariant> encoderBinding()
{
    return { [] {
                const QString stored = StoredSetting::readText(
                    QStringLiteral("videoEncoder"), QStringLiteral("h265"));
                const auto encoder = videoEncoderFromRawValue(stored.toStdString());
                return QVariant(text(rawValue(encoder.value_or(VideoEncoder::h265))));
            },
        [](const QVariant& tag) {
            // Recordings take "videoEncoder"; "encoder" keeps the choice where it was stored.
            StoredSetting::write(QStringLiteral("videoEncoder"), tag.toString());
            StoredSetting::write(QStringLiteral("encoder"), tag.toString());
        },
        { QStringLiteral("videoEncoder") } };
}

} // namespace

// updateOutputDirectory calls chooseFolder without testing that it is set, so m_services must hold
// the result of withDefaults and not the bare argument.
OutputView::OutputView(SettingsServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(services.withDefaults())
{
    setObjectName(QStringLiteral("outputView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new SForm(SForm::kDefaultSpacing, false, this);
    layout->addWidget(form);

    auto* audio = new SGroupBox(QStringLiteral("Audio"), form);
    m_aec = new SToggle(QStringLiteral("Enable Acoustic Echo Cancellation"),
        StoredSetting::boolean(QStringLiteral("enableAEC"), false),
        QStringLiteral("Only works with default microphone"), audio);
    m_aec->setObjectName(QStringLiteral("echoCancellationToggle"));
    m_separateTracks = new SToggle(QStringLiteral("Record Audio to Separate Tracks"),
        StoredSetting::boolean(QStringLiteral("separateAudioTracks"), false),
        QStringLiteral("System audio and microphone will be saved as separate tracks"), audio);
    m_separateTracks->setObjectName(QStringLiteral("separateTracksToggle"));
    audio->add(m_aec);
    audio->add(new SDivider(audio));
    audio->add(m_separateTracks);
    form->add(audio);

    auto* video = new SGroupBox(QStringLiteral("Video"), form);
    // Labels come from displayName and tags from rawValue, converted exactly as in the bindings
    // above: text for format and encoder, numbers for the rest. A tag built in another form might
    // no longer match what its getter returns.
    std::vector<PickerChoice> resolutions, rates, qualities, formats, encoders;
    for (ResolutionMode mode : kAllResolutionModes)
        resolutions.push_back({ text(displayName(mode)), QVariant(rawValue(mode)) });
    for (int rate : Constants::availableFrameRates)
        rates.push_back({ QString::number(rate) + QStringLiteral(" FPS"),
            QVariant::fromValue<qlonglong>(rate) });
    for (VideoQuality quality : kAllVideoQualities)
        qualities.push_back({ text(displayName(quality)), QVariant(rawValue(quality)) });
    for (OutputFormat format : kAllOutputFormats)
        formats.push_back({ text(displayName(format)), QVariant(text(rawValue(format))) });
    for (VideoEncoder encoder : kAllVideoEncoders)
        encoders.push_back({ text(displayName(encoder)), QVariant(text(rawValue(encoder))) });
    m_resolution = new SPicker(QStringLiteral("Resolution"), resolutionBinding(),
        std::move(resolutions), std::nullopt, video);
    m_resolution->setObjectName(QStringLiteral("resolutionPicker"));
    m_frameRate = new SPicker(
        QStringLiteral("Frame Rate"), frameRateBinding(), std::move(rates), std::nullopt, video);
    m_frameRate->setObjectName(QStringLiteral("frameRatePicker"));
    m_quality = new SPicker(
        QStringLiteral("Quality"), qualityBinding(), std::move(qualities), std::nullopt, video);
    m_quality->setObjectName(QStringLiteral("qualityPicker"));
    m_format = new SPicker(
        QStringLiteral("Format"), formatBinding(), std::move(formats), std::nullopt, video);
    m_format->setObjectName(QStringLiteral("formatPicker"));
    m_encoder = new SPicker(
        QStringLiteral("Encoder"), encoderBinding(), std::move(encoders), std::nullopt, video);
    m_encoder->setObjectName(QStringLiteral("encoderPicker"));
    // A divider goes before each picker but the first, so five pickers get four dividers and none
    // stands at the edge of the box.
    bool first = true;
    // The order of this list is the order on screen.
    for (SPicker* picker : { m_resolution, m_frameRate, m_quality, m_format, m_encoder }) {
        if (!first)
            video->add(new SDivider(video));
        video->add(picker);
        first = false;
    }
    form->add(video);

    auto* save = new SGroupBox(QStringLiteral("Save"), form);
    auto* folderRow = new SItem(QStringLiteral("Output Folder"), 8, save);
    m_folder = new ElidedLabel(folderRow);
    m_folder->setObjectName(QStringLiteral("outputFolderLabel"));
    m_folder->setFont(SettingsText::font(SettingsText::Style::footnote, this));
    SettingsText::makeSecondary(m_folder);
    m_select = new CompactButton(QStringLiteral("Select..."), folderRow);
    m_select->setObjectName(QStringLiteral("selectFolderButton"));
    folderRow->add(m_folder);
    folderRow->add(m_select);
    save->add(folderRow);
    form->add(save);
    // Fills the label for the first time; it must come after m_folder is created, and the observer
    // below handles later changes.
    refreshFolder();

    connect(m_select, &QAbstractButton::clicked, this, &OutputView::updateOutputDirectory);
    platform::SettingsStore::shared().observe(
        QStringLiteral("outputDirectory"), this, [this](const QVariant&) { refreshFolder(); });
}

void OutputView::updateOutputDirectory()
{
    const auto chosen = m_services.chooseFolder(window());
    // No choice or an empty path leaves the stored folder as it is. The label is not touched here:
    // the write reaches it through the observer, as would a change made elsewhere.
    if (chosen && !chosen->isEmpty())
        StoredSetting::write(QStringLiteral("outputDirectory"), QDir::cleanPath(*chosen));
}

void OutputView::refreshFolder()
{
    // An unset key reads as an empty string, so it takes the same branch as a stored empty path.
    const QString stored = StoredSetting::readText(QStringLiteral("outputDirectory"), {});
    // An empty path is no folder: recordings then go to the default one.
    if (stored.isEmpty()) {
        m_folder->setText(QStringLiteral("Not set"));
        return;
    }
    // Shows just the last part of the path. Cleaning first removes a trailing slash, after which
    // fileName would be empty: "/data/Videos/" becomes "/data/Videos" and shows as "Videos". The
    // path is cleaned here as well as on writing, since the stored text may not have come from the
    // button.
    m_folder->setText(QStringLiteral("Currently set to \"")
        + QFileInfo(QDir::cleanPath(stored)).fileName() + QStringLiteral("\""));
}

} // namespace qv::ui
