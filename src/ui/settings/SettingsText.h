#pragma once
// The text styles of the settings window, relative to the application's font: headline
// (group titles), subheadline (the version line), footnote and caption (notes and slider
// values), and the secondary colour; and the number texts, which use "." in every locale.
// Thread: main.

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace qv::ui {

class SettingsText {
public:
    enum class Style { body, headline, subheadline, footnote, caption };

    static QFont font(Style style, const QWidget* widget = nullptr);
    // A label in that style; `secondary` greys it as secondary text.
    static QLabel* label(const QString& text, Style style, bool secondary, QWidget* parent);
    static void makeSecondary(QWidget* widget);

    // One decimal ("2.4"); a value that is not finite or beyond a million as it is ("nan",
    // "inf", "1e+300"), so no stored number can break the text.
    static QString oneDecimal(double value);
    // The whole part toward zero ("23" for 23.7), with the same rule for odd values.
    static QString wholePart(double value);
};

} // namespace qv::ui
