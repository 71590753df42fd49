// The program's dialog templates as tables: the controls of each dialog with
// their ids, kinds, captions (UTF-8 here; CP932 once a dialog is made) and
// places in dialog units.
#pragma once
#include "platform/dialogs/dialog.h"

namespace win {

// Template ids.
inline constexpr int kVersionDialog = 105;
inline constexpr int kSafetyNoticeDialog = 144;
inline constexpr int kLaunchDialog = 220;
inline constexpr int kLaunchSettingsPage = 221;
inline constexpr int kNewsPage = 222;
inline constexpr int kModeSwitchFailedDialog = 256;
inline constexpr int kSettingsDialog = 163;
inline constexpr int kSoundPage = 137;
inline constexpr int kMessagePage = 166;
inline constexpr int kVoicePage = 253;
inline constexpr int kOtherPage = 145;
inline constexpr int kSystemInfoPage = 167;
inline constexpr int kCharacterVolumeDialog = 247;
inline constexpr int kTextPositionDialog = 258;
inline constexpr int kUpdateDownloadDialog = 249;
inline constexpr int kScreenshotPostDialog = 251;
inline constexpr int kFontChooserDialog = 1543;
inline constexpr int kDisguiseConfirmDialog = 238;
inline constexpr int kDisguiseConfirmWideDialog = 239;
inline constexpr int kDisguiseEditorFullScreenDialog = 241;
inline constexpr int kDisguiseEditorWindowDialog = 242;
inline constexpr int kValueListDialog = 114;
// The report list of the value list.
inline constexpr int kValueListControl = 1002;

// The control id of text lines that no code addresses.
inline constexpr int kUnnumbered = -1;

// The template, or null.
const DialogTemplate* FindDialogTemplate(int id);

}  // namespace win
