// Settings of the web view that suit one local page in a desktop window: no caches or features
// that a browser needs, and no compositing where the graphics are drawn by the processor.
#pragma once

#include <webkit2/webkit2.h>

namespace tolvaris::shell {

// True when the display has no GPU to draw with (no render node, or software GL forced).
bool renders_in_software();

void tune_web_context(WebKitWebContext* context);
void tune_web_view(WebKitSettings* settings, bool software);

}  // namespace tolvaris::shell
