// The message box: a small modal window with a text and one OK button.
#pragma once

#include <string_view>

#include "platform/result.h"
#include "platform/toolkit/event_loop.h"

namespace nubika::toolkit {

// Shows `text` in a modal box titled `caption`, centred on the screen, and returns once the user
// dismisses it: the OK button, Enter, Escape, the space bar or the window's close button. Fails
// only when the window cannot be created.
Status ShowMessageBox(Application& app, std::string_view text, std::string_view caption);

}  // namespace nubika::toolkit
