/*
 * Builds the page as four groups of rows in one scroll area and ties its controls to the shared
 * settings store. The steppers, toggles and background picker are handed a binding when they are
 * made. The colour well gets none, so the constructor connects its pick signal to the store and
 * showEvent loads its colour. Groups are added to the form from top to bottom, which is their
 * order on screen. Showing the page also starts the alpha check, whose answer lands in
 * m_alphaSupport.
 */
#include "ui/settings/RecorderView.h"

#include "platform/desktop/SettingsStore.h"
#include "ui/settings/AlphaChannelSettingsSection.h"
#include "ui/settings/AlphaSupportCheck.h"
#include "ui/settings/ClickToZoomSettingsSection.h"
#include "ui/settings/ColorSetting.h"
#include "ui/settings/ColorWell.h"
#include "ui/settings/CustomCursorSettingsSection.h"
#include "ui/settings/SDivider.h"
#include "ui/settings/SForm.h"
#include "ui/settings/SGroupBox.h"
#include "ui/settings/SItem.h"
#include "ui/settings/SPicker.h"
#include "ui/settings/SSteper.h"
#include "ui/settings/SToggle.h"
#include "ui/settings/SeparateLayersSettingsSection.h"
#include "ui/settings/StoredSetting.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace qv::ui {
namespace {

// Puts a divider before each row but the first, so three rows give row, divider, row, divider,
// row, with no line at either end.
void addWithDividers(SGroupBox* group, std::initializer_list<QWidget*> rows)
{
    bool first = true;
    for (QWidget* row : rows) {
        if (!first)
            group->add(new SDivider(group));
        group->add(row);
        first = false;
    }
}

} // namespace

RecorderView::RecorderView(SettingsServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(services.withDefaults())
{
    setObjectName(QStringLiteral("recorderView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("recorderScrollArea"));
    // Lets the form follow the viewport's width; otherwise it would keep its own preferred size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(scroll);
    // Created without a parent because setWidget takes ownership. Groups sit 10 apart instead of
    // the form's default 30, and false keeps the stretch that holds them at the top.
    auto* form = new SForm(10, false);
    scroll->setWidget(form);

    auto* recorder = new SGroupBox(QStringLiteral("Recorder"), form);
    // The numbers after the binding are the lowest value, the highest value and the field's width:
    // 0 to 99 in 45 pixels.
    m_countdown = new SSteper(QStringLiteral("Delay Before Recording"),
        StoredSetting::integer(QStringLiteral("countdown"), 0), 0, 99, 45, std::nullopt, recorder);
    m_countdown->setObjectName(QStringLiteral("countdownStepper"));
    m_autoStop = new SSteper(QStringLiteral("Auto-Stop After (minutes)"),
        StoredSetting::integer(QStringLiteral("autoStopMinutes"), 0), 0, 999, 60,
        QStringLiteral("Set to 0 to disable auto-stop"), recorder);
    m_autoStop->setObjectName(QStringLiteral("autoStopStepper"));
    // This binding is written out as getter, setter and the keys to watch. The picker redraws only
    // for keys in that list, so it must name the key the getter reads. The getter returns a
    // QString in its QVariant, as the tags below hold, so that the two compare equal.
    m_background = new SPicker(QStringLiteral("Background"),
        { [] {
             return QVariant(StoredSetting::readText(
                 QStringLiteral("backgroundColor"), QStringLiteral("wallpaper")));
         },
            [](const QVariant& tag) {
                StoredSetting::write(QStringLiteral("backgroundColor"), tag.toString());
            },
            { QStringLiteral("backgroundColor") } },
        { { QStringLiteral("Wallpaper"), QStringLiteral("wallpaper") },
            { QStringLiteral("Black"), QStringLiteral("black") },
            { QStringLiteral("White"), QStringLiteral("white") },
            { QStringLiteral("Gray"), QStringLiteral("gray") } },
        std::nullopt, recorder);
    m_background->setObjectName(QStringLiteral("backgroundPicker"));
    auto* colorRow = new SItem(QStringLiteral("Custom Background Color"), 8, recorder);
    m_customColor = new ColorWell(true, colorRow);
    m_customColor->setObjectName(QStringLiteral("customBackgroundColorWell"));
    m_customColor->setAccessibleName(QStringLiteral("Custom Background Color"));
    colorRow->add(m_customColor);
    addWithDividers(recorder, { m_countdown, m_autoStop, m_background, colorRow });
    form->add(recorder);

    // Despite the variable's name, this untitled group also holds the sleep toggle, which matters
    // during a recording.
    auto* afterRecording = new SGroupBox(std::nullopt, form);
    m_preventSleep = new SToggle(
        QStringLiteral("Prevent the computer from sleeping while recording"),
        StoredSetting::boolean(QStringLiteral("preventSleep"), true), std::nullopt, afterRecording);
    m_preventSleep->setObjectName(QStringLiteral("preventSleepToggle"));
    m_showPreview = new SToggle(QStringLiteral("Show floating preview after recording"),
        StoredSetting::boolean(QStringLiteral("showPreview"), true), std::nullopt, afterRecording);
    m_showPreview->setObjectName(QStringLiteral("showPreviewToggle"));
    m_trimAfterRecord = new SToggle(QStringLiteral("Open video trimmer after recording"),
        StoredSetting::boolean(QStringLiteral("trimAfterRecord"), false), std::nullopt,
        afterRecording);
    m_trimAfterRecord->setObjectName(QStringLiteral("trimAfterRecordToggle"));
    addWithDividers(afterRecording, { m_preventSleep, m_showPreview, m_trimAfterRecord });
    form->add(afterRecording);

    // This is the group with the two cursor toggles; m_cursor is the custom cursor section further
    // down.
    auto* cursor = new SGroupBox(std::nullopt, form);
    m_showCursor = new SToggle(QStringLiteral("Show Mouse Cursor"),
        StoredSetting::boolean(QStringLiteral("showCursor"), false), std::nullopt, cursor);
    m_showCursor->setObjectName(QStringLiteral("showCursorToggle"));
    m_highlightCursor = new SToggle(QStringLiteral("Highlight the Mouse Cursor"),
        StoredSetting::boolean(QStringLiteral("highlightCursor"), false),
        QStringLiteral("Not available for \"Single Window Capture\""), cursor);
    m_highlightCursor->setObjectName(QStringLiteral("highlightCursorToggle"));
    addWithDividers(cursor, { m_showCursor, m_highlightCursor });
    form->add(cursor);

    auto* studio = new SGroupBox(QStringLiteral("Studio Features"), form);
    // A layout of its own gives the sections a gap of 8 instead of the group's 10; addLayout later
    // hands it to the group.
    auto* sections = new QVBoxLayout;
    sections->setSpacing(8);
    m_alpha = new AlphaChannelSettingsSection(m_services, studio);
    m_layers = new SeparateLayersSettingsSection(studio);
    m_clickToZoom = new ClickToZoomSettingsSection(studio);
    m_cursor = new CustomCursorSettingsSection(studio);
    bool first = true;
    // The list's type is spelled out because the four pointers have different types, from which no
    // common element type would be deduced.
    for (QWidget* section :
        std::initializer_list<QWidget*> { m_alpha, m_layers, m_clickToZoom, m_cursor }) {
        if (!first)
            sections->addWidget(new SDivider(studio));
        sections->addWidget(section);
        first = false;
    }
    studio->addLayout(sections);
    form->add(studio);

    connect(m_customColor, &ColorWell::picked, this, [](const QColor& color) {
        ColorSetting::setColor(
            platform::SettingsStore::shared(), QLatin1String(kCustomBackgroundColorKey), color);
    });
}

// Reading the colour here picks up a value stored while the page was hidden; the view itself
// observes no change to this key.
void RecorderView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shown as stored (or black); nothing is written back for it.
    m_customColor->showColor(ColorSetting::color(
        platform::SettingsStore::shared(), QLatin1String(kCustomBackgroundColorKey))
                                 .value_or(QColor(Qt::black)));
    // Until the callback runs, m_alphaSupport keeps its default or the answer from an earlier
    // showing.
    AlphaSupportCheck::start(
        m_services, this, [this](const AlphaSupport& support) { m_alphaSupport = support; });
}

} // namespace qv::ui
