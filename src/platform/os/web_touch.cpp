#include <emscripten.h>

#include <cstdint>

#include "platform/touch.h"

extern "C" EMSCRIPTEN_KEEPALIVE void murkwane_touch_cancelled(double id) {
    mw::touch_cancelled(static_cast<std::int64_t>(id));
}

// SDL hears touchcancel on the canvas and reports it as the fingers' lift. Heard first, on
// its way down to the canvas, the page's own listener marks those fingers.
EM_JS(void, watch_touch_cancels, (), {
    if (typeof window === "undefined") return;
    window.addEventListener('touchcancel', function (e) {
        for (var i = 0; i < e.changedTouches.length; i++) {
            _murkwane_touch_cancelled(e.changedTouches[i].identifier);
        }
    }, true);
});

namespace mw {

void touch_watch_cancels() { watch_touch_cancels(); }

}  // namespace mw
