/*
 * Builds the inspector's camera card and ties its controls to the settings store. A control writes
 * its field through change(), the store's changed() signal calls refresh(), and refresh() sets the
 * controls from the stored values. Whether a camera track exists is the one piece of state that
 * comes from outside the store, through setHasCameraTrack(); it governs what can be used and seen
 * but leaves the stored choices alone.
 */
#include "ui/trimmer/CameraSection.h"

#include "ui/trimmer/CardSliderRow.h"
#include "ui/trimmer/SegmentedControl.h"
#include "ui/trimmer/SwitchToggle.h"
#include "ui/trimmer/TrimmerFonts.h"
#include "ui/trimmer/TrimmerSettingsStore.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace qv::ui {

// m_body must be initialised before the rows that take it as parent, which the declaration order
// in the class ensures. The Size range of 0.1 to 0.5 is also the range
// CameraPiPOverlay::pictureRect() clamps the width fraction to, so the two have to change
// together.
CameraSection::CameraSection(TrimmerSettingsStore& settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_switch(new SwitchToggle(QStringLiteral("Camera"), this))
    , m_body(new QWidget(this))
    , m_size(new CardSliderRow(
          QStringLiteral("Size"), 36, 0.1, 0.5, 28, CardSliderRow::kPercent, m_body))
    , m_shrink(new CardSliderRow(
          QStringLiteral("Shrink"), 36, 0.4, 0.95, 28, CardSliderRow::kPercent, m_body))
    , m_ease(new CardSliderRow(
          QStringLiteral("Ease"), 36, 0.05, 0.5, 28, CardSliderRow::kTwoDecimals, m_body))
    , m_opacity(new CardSliderRow(
          QStringLiteral("Opacity"), 42, 0, 1, 28, CardSliderRow::kPercent, m_body))
    , m_blur(
          new CardSliderRow(QStringLiteral("Blur"), 42, 0, 30, 28, CardSliderRow::kWhole, m_body))
{
    setObjectName(QStringLiteral("cameraSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_switch->setObjectName(QStringLiteral("cameraSwitch"));
    m_switch->setSymbol(QStringLiteral("rectangle.on.rectangle"));
    m_switch->setFont(trimmerFonts::sized(9.5, QFont::Medium));
    layout->addWidget(m_switch);
    layout->addWidget(m_body);

    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(6);
    // Both lists are filled in the order of kAllCameraShapes, so a segment's index is also the
    // shape's index in that array. The picker's handler and refresh() both depend on this.
    QStringList names, symbols;
    for (CameraShape shape : kAllCameraShapes) {
        // The length is passed along with the pointer, so the text needs no terminating null.
        names << QString::fromUtf8(displayName(shape).data(), displayName(shape).size());
        symbols << QString::fromUtf8(iconName(shape).data(), iconName(shape).size());
    }
    auto* shapeRow = new QWidget(m_body);
    auto* shapeLayout = new QHBoxLayout(shapeRow);
    shapeLayout->setContentsMargins(0, 0, 0, 0);
    shapeLayout->setSpacing(4);
    auto* shapeName = new QLabel(QStringLiteral("Shape"), shapeRow);
    shapeName->setFont(trimmerFonts::caption2());
    shapeName->setForegroundRole(QPalette::PlaceholderText);
    shapeName->setFixedWidth(36);
    shapeLayout->addWidget(shapeName);
    // The picker is made here rather than in the initialiser list because it needs the finished
    // lists and the row as its parent.
    m_shape = new SegmentedControl(names, symbols, shapeRow);
    m_shape->setObjectName(QStringLiteral("cameraShapePicker"));
    m_shape->setFont(trimmerFonts::caption2());
    // The stretch of 1 gives the picker all the width the fixed label leaves.
    shapeLayout->addWidget(m_shape, 1);
    body->addWidget(shapeRow);
    m_size->setObjectName(QStringLiteral("cameraSizeRow"));
    m_shrink->setObjectName(QStringLiteral("cameraShrinkRow"));
    m_ease->setObjectName(QStringLiteral("cameraEaseRow"));
    m_opacity->setObjectName(QStringLiteral("cameraShadowOpacityRow"));
    m_blur->setObjectName(QStringLiteral("cameraShadowBlurRow"));
    body->addWidget(m_size);
    body->addWidget(m_shrink);
    body->addWidget(m_ease);
    auto* divider = new QFrame(m_body);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    // A palette role instead of a fixed colour lets the line follow the widget's palette, as the
    // labels do.
    divider->setForegroundRole(QPalette::Mid);
    body->addSpacing(2);
    body->addWidget(divider);
    body->addSpacing(2);
    auto* title = new QLabel(QStringLiteral("Camera Shadow"), m_body);
    title->setFont(trimmerFonts::caption2());
    title->setForegroundRole(QPalette::PlaceholderText);
    body->addWidget(title);
    body->addWidget(m_opacity);
    body->addWidget(m_blur);

    // This stores only the wish to include the camera; refresh() combines it with the presence of
    // a track.
    connect(m_switch, &SwitchToggle::toggled, this, [this](bool on) {
        m_settings.change([on](TrimmerSettings& s) { s.includeCameraInExport = on; });
    });
    // Index 2 stores the third shape. The index must lie within kAllCameraShapes, as it is used
    // directly.
    connect(m_shape, &SegmentedControl::currentIndexChanged, this, [this](int index) {
        m_settings.change(
            [index](TrimmerSettings& s) { s.cameraShape = kAllCameraShapes[std::size_t(index)]; });
    });
    // One helper serves all five rows: moving "Blur" to 12, for example, stores 12 in
    // cameraShadowRadius. The inner lambda holds references to its outer values, so it has to run
    // before change() returns.
    auto bind = [this](CardSliderRow* row, double TrimmerSettings::*field) {
        connect(row, &CardSliderRow::valueChanged, this, [this, field](double value) {
            m_settings.change([&](TrimmerSettings& s) { s.*field = value; });
        });
    };
    bind(m_size, &TrimmerSettings::pipWidthFraction);
    bind(m_shrink, &TrimmerSettings::shrinkFactor);
    bind(m_ease, &TrimmerSettings::easeDuration);
    bind(m_opacity, &TrimmerSettings::cameraShadowOpacity);
    bind(m_blur, &TrimmerSettings::cameraShadowRadius);
    // Changes made elsewhere in the store arrive here too, not just those of this card.
    connect(&settings, &TrimmerSettingsStore::changed, this, &CameraSection::refresh);
    refresh();
}

// A track found later brings back the choices made before, since they were kept in the store all
// along.
void CameraSection::setHasCameraTrack(bool has)
{
    m_hasCameraTrack = has;
    refresh();
}

void CameraSection::refresh()
{
    const TrimmerSettings& s = m_settings.value();
    // Without a track the switch is disabled but still shows the stored choice.
    m_switch->setEnabled(m_hasCameraTrack);
    {
        // Setting the switch and the picker would otherwise emit their change signals and write
        // the values just read back to the store.
        const QSignalBlocker a(m_switch), b(m_shape);
        m_switch->setChecked(s.includeCameraInExport);
        const auto shape
            = std::find(kAllCameraShapes.begin(), kAllCameraShapes.end(), s.cameraShape);
        // The distance from the start of the array is the segment to select, 2 for the third
        // shape. It relies on the stored shape being one of kAllCameraShapes.
        m_shape->setCurrentIndex(int(shape - kAllCameraShapes.begin()));
    }
    m_size->setValue(s.pipWidthFraction);
    m_shrink->setValue(s.shrinkFactor);
    m_ease->setValue(s.easeDuration);
    m_opacity->setValue(s.cameraShadowOpacity);
    m_blur->setValue(s.cameraShadowRadius);
    // Both conditions are needed: the stored choice can be on while no track has been found.
    m_body->setVisible(s.includeCameraInExport && m_hasCameraTrack);
}

} // namespace qv::ui
