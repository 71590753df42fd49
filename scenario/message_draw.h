// The message windows drawn over the scene: backgrounds, frames, faces and
// the text planes of both windows, then the click-wait mark.
#pragma once

namespace scenario {

void DrawMessageWindows();

}  // namespace scenario
