#include "ui/frame_window.h"

#include "shell/seam_log.h"

// No framed window exists until the window toolkit lands.
void CFrameWindow::UpdateAll(double) { shell::seam_called("CFrameWindow::UpdateAll"); }
void CFrameWindow::DrawAll() { shell::seam_called("CFrameWindow::DrawAll"); }
void CFrameWindow::LoadSkin(const char*) { shell::seam_called("CFrameWindow::LoadSkin"); }
void CFrameWindow::SetDefaultStyle(const win::LOGFONTA&) { shell::seam_called("CFrameWindow::SetDefaultStyle"); }
