/*
 * Shows the alpha channel switch, the warning and the codec picker, and keeps the three in step
 * with two inputs: the last support answer in m_support and the stored switch. Coming on screen
 * starts a check through AlphaSupportCheck; its answer reaches apply(), which stores it, rebuilds
 * the picker if the codec list differs and ends in refreshRows(). A change of the stored switch
 * goes to refreshRows() directly. The constructor builds the picker and refreshes the rows before
 * an answer exists, so the section starts out as unsupported.
 */
#include "ui/settings/AlphaChannelSettingsSection.h"

#include "platform/desktop/SettingsStore.h"
#include "ui/settings/AlphaSupportCheck.h"
#include "ui/settings/SPicker.h"
#include "ui/settings/SToggle.h"
#include "ui/settings/SettingsText.h"
#include "ui/settings/StoredSetting.h"
#include "ui/style/Symbol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace qv::ui {
namespace {

const QString kEnableKey = QStringLiteral("enableAlphaChannel");
const QString kCodecKey = QStringLiteral("alphaChannelCodec");

// The size is passed along because a string_view need not end in a null character.
QString text(std::string_view view)
{
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

// A stored codec that names no codec reads as HEVC with alpha; one this machine cannot encode
// reads as the first it can, so the row always shows a choice. Neither is written back.
Binding<QVariant> codecBinding(std::vector<AlphaVideoCodec> choices)
{
    return {
        [choices = std::move(choices)] {
            // Two fallbacks apply in turn. An unknown stored name becomes hevcWithAlpha, and if
            // that is not among the choices, the first choice replaces it. With no choices, as
            // before the first answer, the codec stays as read, since front() on an empty vector
            // is undefined.
            auto codec = alphaVideoCodecFromRawValue(
                StoredSetting::readText(kCodecKey, QStringLiteral("hevcWithAlpha")).toStdString())
                             .value_or(AlphaVideoCodec::hevcWithAlpha);
            if (!choices.empty()
                && std::find(choices.begin(), choices.end(), codec) == choices.end())
                codec = choices.front();
            return QVariant(text(rawValue(codec)));
        },
        [](const QVariant& tag) { StoredSetting::write(kCodecKey, tag.toString()); }, { kCodecKey }
    };
}

} // namespace

AlphaChannelSettingsSection::AlphaChannelSettingsSection(SettingsServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(services.withDefaults())
{
    setObjectName(QStringLiteral("alphaChannelSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_toggle = new SToggle(QStringLiteral("Enable Alpha Channel Recording"),
        StoredSetting::boolean(kEnableKey, false),
        QStringLiteral("Record with transparent background"), this);
    m_toggle->setObjectName(QStringLiteral("alphaChannelToggle"));
    layout->addWidget(m_toggle);

    m_warning = new QWidget(this);
    m_warning->setObjectName(QStringLiteral("alphaWarning"));
    auto* warningLayout = new QHBoxLayout(m_warning);
    warningLayout->setContentsMargins(20, 0, 0, 0);
    warningLayout->setSpacing(6);
    auto* icon = new QLabel(m_warning);
    icon->setPixmap(Symbol::pixmap(
        QStringLiteral("exclamationmark.triangle.fill"), 12, QColor::fromRgbF(1.0f, 0.58f, 0.0f)));
    warningLayout->addWidget(icon);
    auto* warningText = SettingsText::label(QStringLiteral("Requires an HEVC encoder with alpha"),
        SettingsText::Style::caption, true, m_warning);
    warningText->setObjectName(QStringLiteral("alphaWarningText"));
    warningLayout->addWidget(warningText);
    warningLayout->addStretch(1);
    layout->addWidget(m_warning);

    m_codecRow = new QWidget(this);
    auto* codecLayout = new QVBoxLayout(m_codecRow);
    codecLayout->setContentsMargins(20, 0, 0, 0);
    layout->addWidget(m_codecRow);
    // The picker goes into the layout of m_codecRow, so the row and its layout must exist by now.
    rebuildCodecPicker();
    refreshRows();

    connect(m_toggle, &SToggle::userToggled, this, [this](bool) {
        // The codec row coming on screen asks again.
        if (m_codecRow->isVisibleTo(this))
            runCheck();
    });
    // The stored switch can change without a click here, for example when a check without support
    // turns it off, and the codec row has to follow.
    platform::SettingsStore::shared().observe(
        kEnableKey, this, [this](const QVariant&) { refreshRows(); });
}

void AlphaChannelSettingsSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    runCheck();
}

void AlphaChannelSettingsSection::runCheck()
{
    AlphaSupportCheck::start(
        m_services, this, [this](const AlphaSupport& support) { apply(support); });
}

void AlphaChannelSettingsSection::apply(const AlphaSupport& support)
{
    ++m_answers;
    // Compared before m_support is overwritten, as afterwards the two lists would be equal. An
    // unchanged answer leaves the existing picker in place.
    const bool codecsChanged = support.supportedAlphaCodecs != m_support.supportedAlphaCodecs;
    m_support = support;
    if (codecsChanged)
        rebuildCodecPicker();
    refreshRows();
}

void AlphaChannelSettingsSection::rebuildCodecPicker()
{
    // On the first call m_codec is null and the delete does nothing. Later the old picker leaves
    // the row's layout as it is destroyed, so the row holds one picker at a time.
    delete m_codec;
    std::vector<PickerChoice> choices;
    for (AlphaVideoCodec codec : m_support.supportedAlphaCodecs)
        choices.push_back({ text(displayName(codec)), QVariant(text(rawValue(codec))) });
    // The binding gets its own copy of the codec list, so a later answer does not alter what this
    // picker falls back to; that takes a rebuild.
    m_codec = new SPicker(QStringLiteral("Codec"), codecBinding(m_support.supportedAlphaCodecs),
        std::move(choices), std::nullopt, m_codecRow);
    m_codec->setObjectName(QStringLiteral("alphaCodecPicker"));
    m_codecRow->layout()->addWidget(m_codec);
}

void AlphaChannelSettingsSection::refreshRows()
{
    const bool supported = m_support.isAlphaChannelSupported;
    m_toggle->setEnabled(supported);
    m_warning->setVisible(!supported);
    // The codec row needs both support and the switch on; a stored "on" without support still
    // leaves it hidden.
    m_codecRow->setVisible(supported && StoredSetting::readBool(kEnableKey, false));
}

} // namespace qv::ui
