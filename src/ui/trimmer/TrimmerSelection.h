#pragma once
// The trimmer window's selection of one zoom segment and one zoom keyframe, shared by the window,
// its timeline, its tools and its zoom editor row (each reads and writes it; every write tells).
// Thread: main.

#ifndef Q_MOC_RUN // moc cannot read <compare>, which the model headers need
#include "model/Uuid.h"
#endif

#include <QObject>

#include <optional>

namespace qv::ui {

class TrimmerSelection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<Uuid>& selectedZoomSegmentId() const { return m_segment; }
    const std::optional<Uuid>& selectedZoomKeyframeId() const { return m_keyframe; }
    void setSelectedZoomSegmentId(std::optional<Uuid> id)
    {
        m_segment = id;
        emit changed();
    }
    void setSelectedZoomKeyframeId(std::optional<Uuid> id)
    {
        m_keyframe = id;
        emit changed();
    }

signals:
    void changed();

private:
    std::optional<Uuid> m_segment;
    std::optional<Uuid> m_keyframe;
};

} // namespace qv::ui
