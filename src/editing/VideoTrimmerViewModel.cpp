#include "editing/VideoTrimmerViewModel.h"

namespace qv {

VideoTrimmerViewModel::VideoTrimmerViewModel(QObject* parent)
    : QObject(parent)
{
}

// A window that closes while exporting stops its export: nobody would receive its result.
VideoTrimmerViewModel::~VideoTrimmerViewModel()
{
    if (m_runningExport)
        m_runningExport->cancel();
}

void VideoTrimmerViewModel::setIsExporting(bool value)
{
    m_isExporting = value;
    emit isExportingChanged(value);
}

void VideoTrimmerViewModel::setExportProgress(double value)
{
    m_exportProgress = value;
    emit exportProgressChanged(value);
}

void VideoTrimmerViewModel::cancelExport()
{
    if (auto running = std::exchange(m_runningExport, nullptr))
        running->cancel();
    setIsExporting(false);
    setExportProgress(0);
}

} // namespace qv
