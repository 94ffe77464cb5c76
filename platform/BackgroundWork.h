// Long work that must not freeze the window: it runs on a thread of its own while the calling
// user-interface thread keeps a progress window up to date and listens for its Cancel button.
#pragma once

#include <functional>

#include "platform/ProgressWindow.h"

namespace kauri {

// Runs `work` on a new thread and, until it ends, moves the bar of `window` to `position()` and
// refreshes the window every few hundredths of a second; the first time the user asks to cancel
// (already before the work starts, too), `cancel` is called, once. `work` must not touch the user
// interface, and `position` and `cancel` must be safe to call while it runs. Where no thread can
// be started the work runs on the calling thread. Returns once the work has ended.
void RunWithProgress(ProgressWindow& window, const std::function<void()>& work, const std::function<int()>& position,
                     const std::function<void()>& cancel);

}  // namespace kauri
