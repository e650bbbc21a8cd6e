#pragma once

#include "managers/window.h"

namespace marigold {

// What the program around the application gives it.
struct AppHostOptions {
    InstanceHooks instance;
    // The desktop's title bar is hidden, so the window draws its own strip.
    bool systemTitleBarHidden = false;
};

// Starts the application on the running toolkit's event loop, in its fixed
// order; a failure on the way shows the start-up error screen instead.
void runApp(AppHostOptions options);
// Releases the windows while the application object still exists.
void disposeApp();

} // namespace marigold
