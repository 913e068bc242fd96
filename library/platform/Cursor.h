// The mouse cursor shown directly, for operations that bypass the
// application's wait-cursor state.
#pragma once

namespace quol {

// Shows the wait cursor (true) or the arrow again (false).
void ShowWaitCursorDirect(bool wait);

} // namespace quol
