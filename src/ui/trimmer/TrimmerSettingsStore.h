#pragma once
// Holds one trimmer window's settings and tells its readers (previews, inspector cards, the
// window's camera handling) after every change.
// Thread: main.

#ifndef Q_MOC_RUN // moc cannot read <compare>, which the model headers need
#include "ui/trimmer/TrimmerSettings.h"
#endif

#include <QObject>

#include <functional>

namespace qv::ui {

class TrimmerSettingsStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const TrimmerSettings& value() const { return m_value; }
    void change(const std::function<void(TrimmerSettings&)>& edit)
    {
        const TrimmerSettings before = m_value;
        edit(m_value);
        emit changed(before);
    }

signals:
    // After a change, with the values before it.
    void changed(const qv::ui::TrimmerSettings& before);

private:
    TrimmerSettings m_value;
};

} // namespace qv::ui
