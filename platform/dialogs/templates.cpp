/*
 * Keeps the layout of the dialogs and dialog pages as constant tables and hands one out by its
 * numeric id. A row gives a control's id, kind, caption, left, top, width, height and flags; the
 * table near the end ties such an array to a template id, a caption and an outer size. A lookup
 * walks that table and returns a pointer into it, so callers read the shared data and own nothing.
 * The tables never change at run time, and no call has to come first. Control ids count only
 * within their template: 1001 is an image in 105 and a link in 222.
 */
#include "platform/dialogs/templates.h"

#include <iterator>

namespace win {

namespace {

using K = ControlKind;

// 105: about the program.
const ControlTemplate kVersionControls[] = {
    {1001, K::Image, "", 8, 8, 20, 20, 0},
    {1000, K::Static, "", 36, 8, 170, 30, kCtlMultiLine},
    {1, K::Button, "OK", 80, 44, 50, 14, kCtlDefault},
};

// 144: the notice after an abnormal end.
const ControlTemplate kSafetyNoticeControls[] = {
    {1064, K::Edit, "", 8, 8, 284, 150, kCtlReadOnly | kCtlMultiLine},
    {1, K::Button, "ゲームを起動する(&G)", 8, 166, 90, 16, kCtlDefault},
    {2, K::Button, "デスクトップに戻る(&X)", 104, 166, 90, 16, 0},
    {41034, K::Button, "マニュアルの表示(&M)", 8, 188, 90, 14, 0},
    {1063, K::Button, "サポートにメールを送る(&S)", 104, 188, 110, 14, 0},
};

// 220: the launcher. Sized so that every label shows whole in the dialogs'
// font (16 pixels): two columns of check boxes, each as wide as its longest
// label.
const ControlTemplate kLaunchControls[] = {
    {1067, K::Tab, "", 4, 4, 352, 222, 0},
    {41034, K::Link, "<a>マニュアルの表示</a>", 8, 234, 80, 12, 0},
    {1068, K::Button, "キーカスタマイズ", 100, 232, 74, 16, 0},
    {1, K::Button, "", 180, 232, 116, 16, kCtlDefault},
    {2, K::Button, "キャンセル", 300, 232, 56, 16, 0},
};

// 221: the start-up settings page.
const ControlTemplate kLaunchPageControls[] = {
    {1069, K::Checkbox, "フルスクリーンで起動する(&F)", 8, 6, 160, 10, 0},
    {1070, K::Checkbox, "フルカラーで表示(&C)", 176, 6, 164, 10, 0},
    {kUnnumbered, K::Static, "解像度", 8, 20, 40, 10, 0},
    {1071, K::Combo, "", 8, 30, 250, 12, 0},
    {1072, K::Button, "解像度を戻す", 264, 30, 76, 13, 0},
    {1073, K::Button, "最高品質の解像度に設定する", 8, 46, 160, 14, 0},
    {1074, K::Button, "標準的な設定にする", 176, 46, 164, 14, 0},
    {1075, K::Checkbox, "垂直同期を行う(&V)", 8, 66, 160, 10, 0},
    {1077, K::Checkbox, "ハードウェアカーソルを使用する(&H)", 176, 66, 164, 10, 0},
    {1079, K::Checkbox, "DWMコンポジションを無効にする(&D)", 8, 78, 160, 10, 0},
    {1076, K::Checkbox, "シェーダを使用する(&S)", 176, 78, 164, 10, 0},
    {1078, K::Checkbox, "ミップマップを使用する(&M)", 8, 90, 160, 10, 0},
    {1081, K::Checkbox, "マウスホイールを使用する(&W)", 176, 90, 164, 10, 0},
    {1082, K::Checkbox, "ムービーを再生しない(&O)", 8, 102, 160, 10, 0},
    {1083, K::Checkbox, "ムービーを新しい方式で再生する(&E)", 176, 102, 164, 10, 0},
    {1080, K::Checkbox, "ゲームパッドを使用する(&P)", 8, 118, 160, 10, 0},
    {1313, K::Combo, "", 176, 116, 70, 12, 0},
    {1168, K::Combo, "", 8, 132, 332, 12, kCtlDisabled},
    {1084, K::Checkbox, "インターネットに接続する(&N)", 8, 150, 160, 10, 0},
    {1085, K::Checkbox, "起動時にアップデートをチェックする(&U)", 176, 150, 164, 10, 0},
    {1092, K::Button, "このページを初期設定に戻す", 176, 166, 164, 14, 0},
};

// 222: the news page: the browser's picture of the page (1094), or, where
// none can be shown, a message (1000) and a link that opens the page in the
// desktop's browser (1001). The page removes what it does not use.
const ControlTemplate kNewsPageControls[] = {
    {1094, K::OwnerStatic, "", 4, 4, 340, 178, 0},
    {1000, K::Static, "", 8, 8, 332, 40, kCtlMultiLine},
    {1001, K::Link, "<a>ブラウザで開く</a>", 8, 52, 332, 12, 0},
};

// 256: a screen-mode switch failed.
const ControlTemplate kModeSwitchFailedControls[] = {
    {1111, K::Static, "ウィンドウモードへの切り替えに失敗しました。", 8, 8, 264, 10, 0},
    {1069, K::Static, "フルスクリーンモードへの切り替えに失敗しました。", 8, 8, 264, 10, 0},
    {kUnnumbered, K::Static, "未対応の解像度である可能性があります。", 8, 22, 264, 10, 0},
    {1112, K::Static,
     "起動時の環境設定で、「フルスクリーン不可」と　” 表示されていない ”　解像度で試してみてください。", 8, 36, 264,
     20, kCtlMultiLine},
    {1, K::Button, "解像度を切り替えずに、ゲームを再開", 8, 62, 150, 16, kCtlDefault},
    {7, K::Button, "ゲームを終了", 164, 62, 100, 16, 0},
    {2, K::Button, "解像度を切り替えずにゲームを再開", 8, 62, 150, 16, kCtlHidden},
};

// 163: the settings dialog over the game.
const ControlTemplate kSettingsControls[] = {
    {1067, K::Tab, "", 4, 4, 292, 222, 0},
    {1, K::Button, "閉じる", 246, 232, 50, 16, kCtlDefault},
};

// 137: the sound page (per channel: mute, slider, number, "％").
const ControlTemplate kSoundPageControls[] = {
    {kUnnumbered, K::Static, "全体", 8, 8, 40, 10, 0},
    {1033, K::Trackbar, "", 50, 6, 130, 14, 0},
    {1034, K::Edit, "", 184, 6, 26, 12, 0},
    {1035, K::Static, "％", 212, 8, 10, 10, 0},
    {1032, K::Checkbox, "ミュート", 226, 8, 54, 10, 0},
    {kUnnumbered, K::Static, "音楽", 8, 28, 40, 10, 0},
    {1037, K::Trackbar, "", 50, 26, 130, 14, 0},
    {1038, K::Edit, "", 184, 26, 26, 12, 0},
    {1039, K::Static, "％", 212, 28, 10, 10, 0},
    {1036, K::Checkbox, "ミュート", 226, 28, 54, 10, 0},
    {kUnnumbered, K::Static, "効果音", 8, 48, 40, 10, 0},
    {1041, K::Trackbar, "", 50, 46, 130, 14, 0},
    {1042, K::Edit, "", 184, 46, 26, 12, 0},
    {1043, K::Static, "％", 212, 48, 10, 10, 0},
    {1040, K::Checkbox, "ミュート", 226, 48, 54, 10, 0},
    {kUnnumbered, K::Static, "音声", 8, 68, 40, 10, 0},
    {1045, K::Trackbar, "", 50, 66, 130, 14, 0},
    {1046, K::Edit, "", 184, 66, 26, 12, 0},
    {1047, K::Static, "％", 212, 68, 10, 10, 0},
    {1044, K::Checkbox, "ミュート", 226, 68, 54, 10, 0},
    {1048, K::Checkbox, "音声を大きくする", 8, 90, 134, 10, 0},
    {1049, K::Button, "このページを初期設定に戻す", 146, 166, 134, 14, 0},
};

// 166: the message page.
const ControlTemplate kMessagePageControls[] = {
    {kUnnumbered, K::Static, "透明度", 8, 8, 40, 10, 0},
    {1125, K::Trackbar, "", 50, 6, 150, 14, 0},
    {1051, K::Edit, "", 204, 6, 26, 12, 0},
    {1061, K::Checkbox, "ボタンを自動的に隠す", 8, 24, 134, 10, 0},
    {kUnnumbered, K::Static, "遅い", 8, 40, 20, 10, 0},
    {1052, K::Trackbar, "", 30, 38, 150, 14, 0},
    {kUnnumbered, K::Static, "速い", 182, 40, 20, 10, 0},
    {1053, K::Edit, "", 8, 54, 272, 12, kCtlReadOnly},
    {1165, K::Edit, "", 8, 72, 160, 12, kCtlReadOnly},
    {1164, K::Button, "変更", 172, 72, 40, 13, 0},
    {1173, K::Button, "調整", 216, 72, 40, 13, 0},
    {1174, K::Static, "", 260, 74, 24, 10, 0},
    {1054, K::Checkbox, "未読メッセージも早送りする", 8, 90, 134, 10, 0},
    {1055, K::Checkbox, "早送りをできるだけ解除しない", 146, 90, 134, 10, 0},
    {1056, K::Static, "", 8, 106, 80, 10, 0},
    {1057, K::Trackbar, "", 90, 104, 110, 14, 0},
    {1058, K::Checkbox, "台詞以外を読み飛ばす", 8, 122, 134, 10, 0},
    {1059, K::Checkbox, "ルビを表示する", 146, 122, 134, 10, 0},
    {1060, K::Checkbox, "既読メッセージは色を変えて表示する", 8, 136, 200, 10, 0},
    {1062, K::Button, "このページを初期設定に戻す", 146, 166, 134, 14, 0},
};

// 145: the other options.
const ControlTemplate kOtherPageControls[] = {
    {1003, K::Checkbox, "マウスカーソル自動移動", 8, 6, 134, 10, 0},
    {1004, K::Static, "", 16, 20, 60, 10, 0},
    {1005, K::Trackbar, "", 78, 18, 64, 14, 0},
    {1006, K::Checkbox, "説明ウィンドウ", 146, 6, 134, 10, 0},
    {1007, K::Static, "", 154, 20, 60, 10, 0},
    {1008, K::Trackbar, "", 216, 18, 64, 14, 0},
    {kUnnumbered, K::Static, "ウィンドウ", 8, 40, 60, 10, 0},
    {1009, K::Combo, "", 70, 38, 72, 12, 0},
    {kUnnumbered, K::Static, "フルスクリーン", 146, 40, 60, 10, 0},
    {1010, K::Combo, "", 208, 38, 72, 12, 0},
    {kUnnumbered, K::Static, "フィルタ(min)", 8, 58, 60, 10, 0},
    {1015, K::Combo, "", 70, 56, 72, 12, 0},
    {kUnnumbered, K::Static, "フィルタ(mag)", 146, 58, 60, 10, 0},
    {1016, K::Combo, "", 208, 56, 72, 12, 0},
    {1013, K::Checkbox, "シナリオパートのエフェクトを有効化", 8, 76, 200, 10, 0},
    {1014, K::Checkbox, "画像を再利用し高速化する", 8, 90, 200, 10, 0},
    {1012, K::Checkbox, "非アクティブ時に一時停止する", 8, 104, 200, 10, 0},
    {kUnnumbered, K::Static, "マウスカーソル", 8, 120, 60, 10, 0},
    {1011, K::Combo, "", 70, 118, 110, 12, 0},
    {1017, K::Button, "このページを初期設定に戻す", 146, 166, 134, 14, 0},
};

// 167: the system information.
const ControlTemplate kSystemInfoPageControls[] = {
    {kUnnumbered, K::Static, "ローカルのパスやハードウェアの情報を含みます。", 8, 4, 272, 10, 0},
    {1018, K::Edit, "", 8, 16, 272, 12, kCtlReadOnly},
    {1019, K::Edit, "", 8, 30, 134, 12, kCtlReadOnly},
    {1020, K::Edit, "", 146, 30, 134, 12, kCtlReadOnly},
    {1021, K::Edit, "", 8, 44, 272, 12, kCtlReadOnly},
    {1022, K::Edit, "", 8, 58, 40, 12, kCtlReadOnly},
    {1023, K::Edit, "", 52, 58, 110, 12, kCtlReadOnly},
    {1024, K::Edit, "", 166, 58, 114, 12, kCtlReadOnly},
    {1025, K::Edit, "", 8, 72, 200, 12, kCtlReadOnly},
    {1026, K::Edit, "", 212, 72, 68, 12, kCtlReadOnly},
    {1027, K::Edit, "", 8, 86, 200, 12, kCtlReadOnly},
    {1028, K::Edit, "", 212, 86, 68, 12, kCtlReadOnly},
    {1031, K::Edit, "", 8, 16, 272, 140, kCtlReadOnly | kCtlMultiLine | kCtlHidden},
    {1029, K::Checkbox, "詳細表示", 8, 168, 80, 10, 0},
    {1030, K::Button, "コピー(&C)", 200, 166, 80, 14, 0},
};

// 249: the update download's progress.
const ControlTemplate kUpdateDownloadControls[] = {
    {1098, K::Static, "", 8, 8, 244, 20, kCtlMultiLine},
    {1099, K::Progress, "", 8, 32, 244, 10, 0},
    {2, K::Button, "キャンセル", 202, 48, 50, 14, kCtlDefault},
};

// 251: posting a screenshot.
const ControlTemplate kScreenshotPostControls[] = {
    {1100, K::Static, "", 8, 8, 264, 80, kCtlMultiLine},
    {1101, K::Static, "タイトル", 8, 94, 40, 10, 0},
    {1102, K::Edit, "", 50, 92, 222, 12, 0},
    {1103, K::Checkbox, "ネタバレ扱いにする（サムネイルに表示されません）", 8, 110, 264, 10, 0},
    {1, K::Button, "送信する", 166, 126, 50, 14, kCtlDefault},
    {2, K::Button, "キャンセル", 222, 126, 50, 14, 0},
};

// 258: the vertical position of the message text.
const ControlTemplate kTextPositionControls[] = {
    {kUnnumbered, K::Static, "現在のフォント", 8, 8, 60, 10, 0},
    {1065, K::Static, "", 70, 8, 120, 10, 0},
    {kUnnumbered, K::Static, "縦方向の位置", 8, 24, 60, 10, 0},
    {1166, K::Edit, "", 70, 22, 30, 12, 0},
    {1167, K::UpDown, "", 100, 22, 10, 12, kCtlAutoBuddy},
    {1170, K::Button, "標準に戻す", 120, 22, 60, 13, 0},
    {1171, K::OwnerStatic, "", 8, 40, 284, 60, 0},
    {1172, K::Static, "", 200, 104, 92, 10, 0},
    {1, K::Button, "OK", 186, 120, 50, 14, kCtlDefault},
    {2, K::Button, "キャンセル", 242, 120, 50, 14, 0},
};

// 247: one character's voice volume.
const ControlTemplate kCharacterVolumeControls[] = {
    {1045, K::Trackbar, "", 4, 4, 100, 14, 0},
    {1046, K::Edit, "", 108, 4, 22, 12, 0},
    {kUnnumbered, K::Static, "%", 132, 6, 8, 10, 0},
    {1, K::Button, "OK", 144, 3, 30, 14, kCtlDefault},
};

// 253: the voices, one check box per character (1301 to 1322 without 1319;
// the page adds a volume button at the right end of each).
const ControlTemplate kVoicePageControls[] = {
    {1107, K::Checkbox, "男性", 8, 4, 60, 10, 0},
    {1108, K::Checkbox, "女性", 150, 4, 60, 10, 0},
    {1301, K::Checkbox, "", 8, 20, 136, 12, 0},
    {1302, K::Checkbox, "", 8, 33, 136, 12, 0},
    {1303, K::Checkbox, "", 8, 46, 136, 12, 0},
    {1304, K::Checkbox, "", 8, 59, 136, 12, 0},
    {1305, K::Checkbox, "", 8, 72, 136, 12, 0},
    {1306, K::Checkbox, "", 8, 85, 136, 12, 0},
    {1307, K::Checkbox, "", 8, 98, 136, 12, 0},
    {1308, K::Checkbox, "", 8, 111, 136, 12, 0},
    {1309, K::Checkbox, "", 8, 124, 136, 12, 0},
    {1310, K::Checkbox, "", 8, 137, 136, 12, 0},
    {1311, K::Checkbox, "", 8, 150, 136, 12, 0},
    {1312, K::Checkbox, "", 150, 20, 136, 12, 0},
    {1313, K::Checkbox, "", 150, 33, 136, 12, 0},
    {1314, K::Checkbox, "", 150, 46, 136, 12, 0},
    {1315, K::Checkbox, "", 150, 59, 136, 12, 0},
    {1316, K::Checkbox, "", 150, 72, 136, 12, 0},
    {1317, K::Checkbox, "", 150, 85, 136, 12, 0},
    {1318, K::Checkbox, "", 150, 98, 136, 12, 0},
    {1320, K::Checkbox, "", 150, 111, 136, 12, 0},
    {1321, K::Checkbox, "", 150, 124, 136, 12, 0},
    {1322, K::Checkbox, "", 150, 137, 136, 12, 0},
    {1109, K::Checkbox, "メッセージを進めるとき、音声を止める", 8, 168, 134, 10, 0},
    {1110, K::Button, "このページを初期設定に戻す", 146, 166, 134, 14, 0},
};

// 1543: the font chooser.
const ControlTemplate kFontChooserControls[] = {
    {kUnnumbered, K::Static, "フォント名", 8, 6, 100, 10, 0},
    {1136, K::Combo, "", 8, 18, 100, 12, 0},
    {kUnnumbered, K::Static, "スタイル", 114, 6, 70, 10, 0},
    {1137, K::Combo, "", 114, 18, 70, 12, 0},
    {kUnnumbered, K::Static, "サイズ", 190, 6, 40, 10, 0},
    {1138, K::Combo, "", 190, 18, 40, 12, 0},
    {kUnnumbered, K::Static, "文字セット", 8, 38, 100, 10, 0},
    {1140, K::Combo, "", 8, 50, 100, 12, 0},
    {1, K::Button, "OK", 124, 72, 50, 14, kCtlDefault},
    {2, K::Button, "キャンセル", 180, 72, 50, 14, 0},
};

// 238 and 239: the disguise's yes/no question (239 has a second line, 1096).
const ControlTemplate kDisguiseConfirmControls[] = {
    {1095, K::Static, "", 8, 10, 184, 20, kCtlMultiLine},
    {6, K::Button, "はい(&Y)", 84, 38, 50, 14, 0},
    {7, K::Button, "いいえ(&N)", 140, 38, 50, 14, kCtlDefault},
};
// The same rows as the plain question, plus 1096: one unit high and 200 wide, which is the full
// width of the dialog as registered below. It sits at 32, between the end of the question (10 + 20
// = 30) and the top of the buttons (38), so a taller 1096 has six units before it meets them. Both
// dialogs are 200 by 58, so a button moved in one array has to be moved in the other to keep them
// alike. Ids 6 and 7 are Win32's IDYES and IDNO, and the default flag is on 7, the "no" button.
const ControlTemplate kDisguiseConfirmWideControls[] = {
    {1095, K::Static, "", 8, 10, 184, 20, kCtlMultiLine},
    {1096, K::Static, "", 0, 32, 200, 1, 0},
    {6, K::Button, "はい(&Y)", 84, 38, 50, 14, 0},
    {7, K::Button, "いいえ(&N)", 140, 38, 50, 14, kCtlDefault},
};

// 241 and 242: the editor look-alike, one edit box over the whole dialog.
const ControlTemplate kDisguiseEditorControls[] = {
    {1097, K::Edit, "", 0, 0, 320, 200, kCtlMultiLine},
};

// A modeless window: one report list over the whole client area.
const ControlTemplate kValueListControls[] = {
    {kValueListControl, K::ListView, "", 0, 0, 230, 120, 0},
};

// Builds one table entry and takes the row count from the array itself, so adding or removing a
// row needs no second edit: kDisguiseConfirmControls gives 3 and kDisguiseConfirmWideControls
// gives 4. The `controls` argument must be the name of a real array; std::size does not compile
// for a bare pointer. The values are filled in by position, so their order here has to follow the
// member order of DialogTemplate, and the macro passes width and height on as given, without
// noticing a swap.
#define ORVEN4_TEMPLATE(id, caption, w, h, controls) \
    DialogTemplate { id, caption, w, h, controls, std::size(controls) }

// Each id stands here once, and the control arrays have to be defined above because the entries
// name them. The outer size is written by hand and is not worked out from the rows, so moving a
// control may mean changing it: in the launcher the lowest buttons end at 232 + 16 = 248 of 252,
// and the rightmost at 300 + 56 = 356 of 360. The page sizes go with the tab controls: 348 by 186
// against the launcher's 352 by 222, and 288 by 186 against 292 by 222 in the settings dialog.
// Entries 241 and 242 share one array, so an edit there changes both.
const DialogTemplate kTemplates[] = {
    ORVEN4_TEMPLATE(kVersionDialog, "バージョン情報", 212, 64, kVersionControls),
    ORVEN4_TEMPLATE(kSafetyNoticeDialog, "お知らせ", 300, 208, kSafetyNoticeControls),
    ORVEN4_TEMPLATE(kLaunchDialog, "", 360, 252, kLaunchControls),
    ORVEN4_TEMPLATE(kLaunchSettingsPage, "", 348, 186, kLaunchPageControls),
    ORVEN4_TEMPLATE(kNewsPage, "", 348, 186, kNewsPageControls),
    ORVEN4_TEMPLATE(kModeSwitchFailedDialog, "エラー", 272, 84, kModeSwitchFailedControls),
    ORVEN4_TEMPLATE(kSettingsDialog, "環境設定", 300, 252, kSettingsControls),
    ORVEN4_TEMPLATE(kSoundPage, "", 288, 186, kSoundPageControls),
    ORVEN4_TEMPLATE(kMessagePage, "", 288, 186, kMessagePageControls),
    ORVEN4_TEMPLATE(kOtherPage, "", 288, 186, kOtherPageControls),
    ORVEN4_TEMPLATE(kSystemInfoPage, "", 288, 186, kSystemInfoPageControls),
    ORVEN4_TEMPLATE(kTextPositionDialog, "メッセージ文字の縦方向の位置の調整", 300, 140, kTextPositionControls),
    ORVEN4_TEMPLATE(kCharacterVolumeDialog, "", 180, 22, kCharacterVolumeControls),
    ORVEN4_TEMPLATE(kVoicePage, "", 288, 186, kVoicePageControls),
    ORVEN4_TEMPLATE(kUpdateDownloadDialog, "更新プログラムをダウンロードしています...", 260, 68, kUpdateDownloadControls),
    ORVEN4_TEMPLATE(kDisguiseConfirmDialog, "", 200, 58, kDisguiseConfirmControls),
    ORVEN4_TEMPLATE(kDisguiseConfirmWideDialog, "", 200, 58, kDisguiseConfirmWideControls),
    ORVEN4_TEMPLATE(kDisguiseEditorFullScreenDialog, "無題 - メモ帳", 320, 200, kDisguiseEditorControls),
    ORVEN4_TEMPLATE(kDisguiseEditorWindowDialog, "無題 - メモ帳", 320, 200, kDisguiseEditorControls),
    ORVEN4_TEMPLATE(kValueListDialog, "Value List", 230, 120, kValueListControls),
    ORVEN4_TEMPLATE(kScreenshotPostDialog, "スクリーンショットの投稿", 280, 146, kScreenshotPostControls),
    ORVEN4_TEMPLATE(kFontChooserDialog, "フォント", 238, 92, kFontChooserControls),
};

#undef ORVEN4_TEMPLATE

}  // namespace

// Searches by template id alone, so a control id such as 1002 finds nothing here although a row
// carries it. The result points into the constant table, which lives as long as the program: a
// caller may keep it, must not free it, and gets the same address for the same id each time. The
// rows come back as written, including those that share a place. In 256 the texts 1111 and 1069
// have the same rectangle, as do button 1 and the hidden button 2, so whoever moves one of a pair
// should move the other.
const DialogTemplate* FindDialogTemplate(int id) {
    // `t` has to be a reference, because its address is what goes back to the caller; with a copy
    // the pointer would dangle once the function returned. The first match ends the search, so a
    // second entry with the same id would never be reached. As the ids are distinct, the order of
    // the entries has no effect on the result: 242 passes over 241, which has the same caption,
    // size and controls, and stops at its own entry. A plain scan is enough for 22 entries.
    for (const DialogTemplate& t : kTemplates)
        if (t.id == id) return &t;
    // Reached when no entry matches, which includes kUnnumbered (-1): that marks rows and is no
    // template id. A new id constant in the header also ends here until it has an entry in the
    // table, so callers have to test for null before reading the template.
    return nullptr;
}

}  // namespace win
