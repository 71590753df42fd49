// The save layer's peers that exist now: the party data of the battle data
// and the message boxes of the shell, owned by the main window inside the
// dialog-box mode.
#pragma once

void InstallSavePeers();
