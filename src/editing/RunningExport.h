#pragma once
// What the trimmer's model knows of an export it started: a way to stop it. The export layer
// fills it; the model includes nothing of that layer.
// Thread: cancel() from any thread.

namespace qv {

class RunningExport {
public:
    virtual ~RunningExport() = default;
    virtual void cancel() = 0;
};

} // namespace qv
