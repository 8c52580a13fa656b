// Slicer exports waiting to be taken back to their models.
#pragma once

namespace handoff {

// The hand-offs waiting for an export, behind a lock.
struct HandoffState {};

}  // namespace handoff
