#pragma once
// What the trimmer model may do to its window: close it (when the built-in trimming flow ends).
// The window (ui/) implements it and outlives the model's use of it.
// Thread: main.

namespace qv {

class TrimmerWindow {
public:
    virtual ~TrimmerWindow() = default;
    virtual void close() = 0;
};

} // namespace qv
