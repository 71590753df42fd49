// The save layer's peers: the scenario's answers, the party data of the
// battle data, the menus' progress data and the message boxes of the shell,
// owned by the main window inside the dialog-box mode.
#pragma once

void InstallSavePeers();
