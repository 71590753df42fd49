// The message windows drawn over the scene: backgrounds, frames, faces and
// the text planes of both windows, then the click-wait mark.
#pragma once

namespace scenario {

void DrawMessageWindows();
// While the device rehearses (D3DBeginRehearsal): the windows' text planes
// drawn as they are while the windows fade, so that the driver makes the
// code for those states ahead of a fade that hides them (the backlog's
// opening). The states set are left to the rehearsal to put back.
void RehearseMessageTextFade();

}  // namespace scenario
