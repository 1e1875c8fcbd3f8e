// Pellisand_R, the preview: the built-in still picture of the saver's look, drawn into the host
// window that a screen-saver settings page hands over, for as long as that window exists.
#pragma once

#include "platform/toolkit/event_loop.h"

namespace nubika::saver {

// The preview window's caption.
inline constexpr const char* kPreviewTitle = "Preview Window";

// Shows the preview as a child of `host`, sized to it, until the host window is destroyed (it
// then ends within a second) or the process is asked to end. Returns the exit code: 0, or 1
// when the host window does not exist or the preview cannot be made.
int RunPreview(toolkit::Application& app, toolkit::NativeWindowId host);

}  // namespace nubika::saver
