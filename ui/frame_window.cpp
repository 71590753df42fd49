#include "ui/frame_window.h"

#include "foundation/system/seam_log.h"

// No framed window exists until the window toolkit lands.
void CFrameWindow::UpdateAll(double) { foundation::seam_called("CFrameWindow::UpdateAll"); }
void CFrameWindow::DrawAll() { foundation::seam_called("CFrameWindow::DrawAll"); }
void CFrameWindow::LoadSkin(const char*) { foundation::seam_called("CFrameWindow::LoadSkin"); }
void CFrameWindow::SetDefaultStyle(const win::LOGFONTA&) { foundation::seam_called("CFrameWindow::SetDefaultStyle"); }
