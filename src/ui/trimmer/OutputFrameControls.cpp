/*
 * Lays out the aspect picker and the vertical stack switch and ties both to the settings store in
 * two directions. A user's choice is written through the store's change(), and the store's changed
 * signal leads to refresh(), which reads the settings back into both controls. The controls are no
 * second source of truth, so a change made elsewhere in the store shows here too.
 */
#include "ui/trimmer/OutputFrameControls.h"

#include "ui/trimmer/SegmentedControl.h"
#include "ui/trimmer/SwitchToggle.h"
#include "ui/trimmer/TrimmerFonts.h"
#include "ui/trimmer/TrimmerSettingsStore.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

#include <algorithm>

namespace qv::ui {

OutputFrameControls::OutputFrameControls(TrimmerSettingsStore& settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_aspect(nullptr)
    , m_vertical(new SwitchToggle(QStringLiteral("Vertical Stack (9:16)"), this))
{
    setObjectName(QStringLiteral("aspectControls"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* label = new QLabel(QStringLiteral("Aspect"), this);
    label->setFont(trimmerFonts::subheadline());
    layout->addWidget(label);
    QStringList names;
    // The segments follow the order of allCases, so a segment's index is also its index in
    // allCases; the click handler and refresh() both rely on this.
    for (OutputAspectRatio ratio : outputAspectRatio::allCases) {
        const auto name = outputAspectRatio::displayName(ratio);
        names << QString::fromUtf8(name.data(), name.size());
    }
    m_aspect = new SegmentedControl(names, {}, this);
    m_aspect->setObjectName(QStringLiteral("aspectPicker"));
    m_aspect->setAccessibleName(QStringLiteral("Aspect"));
    m_aspect->setFixedWidth(520);
    layout->addWidget(m_aspect);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    layout->addWidget(divider);
    m_vertical->setObjectName(QStringLiteral("verticalStackSwitch"));
    m_vertical->setSymbol(QStringLiteral("rectangle.portrait.on.rectangle.portrait"));
    m_vertical->setControlSize(SwitchToggle::Size::regular);
    m_vertical->setToolTip(
        QStringLiteral("Stack Camera (top) + Screen (bottom) into a 9:16 canvas"));
    layout->addWidget(m_vertical);
    layout->addStretch(1);
    connect(m_aspect, &SegmentedControl::currentIndexChanged, this, [this](int index) {
        m_settings.change([index](TrimmerSettings& s) {
            s.selectedAspect = outputAspectRatio::allCases[std::size_t(index)];
        });
    });
    connect(m_vertical, &SwitchToggle::toggled, this,
        [this](bool on) { m_settings.change([on](TrimmerSettings& s) { s.verticalStack = on; }); });
    connect(&settings, &TrimmerSettingsStore::changed, this, &OutputFrameControls::refresh);
    // Shows the stored values at once; the changed signal only reports later ones.
    refresh();
}

void OutputFrameControls::refresh()
{
    const TrimmerSettings& s = m_settings.value();
    // Without the blockers, setChecked() would emit toggled and write the value just read back
    // into the store.
    const QSignalBlocker a(m_aspect), b(m_vertical);
    const auto& all = outputAspectRatio::allCases;
    // A ratio that is not found gives the size of allCases, an index with no segment, and the
    // picker then keeps its selection.
    m_aspect->setCurrentIndex(
        int(std::find(all.begin(), all.end(), s.selectedAspect) - all.begin()));
    m_vertical->setChecked(s.verticalStack);
}

} // namespace qv::ui
