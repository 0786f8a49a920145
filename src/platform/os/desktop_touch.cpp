#include "platform/touch.h"

namespace mw {

// SDL's desktop drivers tell no cancelled touch from a lifted one.
void touch_watch_cancels() {}

}  // namespace mw
