/*
 * Holds one process-wide set of frame control makers, created on first use and replaced whole by
 * SetFrameControlMakers.
 */
#include "toolkit/core/frame_controls.h"

namespace vidmora::toolkit {
namespace {
FrameControlMakers& Makers() {
    static FrameControlMakers makers;
    return makers;
}
}  // namespace

void SetFrameControlMakers(FrameControlMakers makers) { Makers() = std::move(makers); }
const FrameControlMakers& GetFrameControlMakers() { return Makers(); }

}  // namespace vidmora::toolkit
