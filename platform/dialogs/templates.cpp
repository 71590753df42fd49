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

// 220: the launcher.
const ControlTemplate kLaunchControls[] = {
    {1067, K::Tab, "", 4, 4, 292, 222, 0},
    {41034, K::Link, "<a>マニュアルの表示</a>", 8, 234, 70, 12, 0},
    {1068, K::Button, "キーカスタマイズ", 82, 232, 70, 16, 0},
    {1, K::Button, "", 156, 232, 90, 16, kCtlDefault},
    {2, K::Button, "キャンセル", 250, 232, 46, 16, 0},
};

// 221: the start-up settings page.
const ControlTemplate kLaunchPageControls[] = {
    {1069, K::Checkbox, "フルスクリーンで起動する(&F)", 8, 6, 134, 10, 0},
    {1070, K::Checkbox, "フルカラーで表示(&C)", 146, 6, 134, 10, 0},
    {kUnnumbered, K::Static, "解像度", 8, 20, 40, 10, 0},
    {1071, K::Combo, "", 8, 30, 196, 12, 0},
    {1072, K::Button, "解像度を戻す", 208, 30, 72, 13, 0},
    {1073, K::Button, "最高品質の解像度に設定する", 8, 46, 134, 14, 0},
    {1074, K::Button, "標準的な設定にする", 146, 46, 134, 14, 0},
    {1075, K::Checkbox, "垂直同期を行う(&V)", 8, 66, 134, 10, 0},
    {1077, K::Checkbox, "ハードウェアカーソルを使用する(&H)", 146, 66, 134, 10, 0},
    {1079, K::Checkbox, "DWMコンポジションを無効にする(&D)", 8, 78, 134, 10, 0},
    {1076, K::Checkbox, "シェーダを使用する(&S)", 146, 78, 134, 10, 0},
    {1078, K::Checkbox, "ミップマップを使用する(&M)", 8, 90, 134, 10, 0},
    {1081, K::Checkbox, "マウスホイールを使用する(&W)", 146, 90, 134, 10, 0},
    {1082, K::Checkbox, "ムービーを再生しない(&O)", 8, 102, 134, 10, 0},
    {1083, K::Checkbox, "ムービーを新しい方式で再生する(&E)", 146, 102, 134, 10, 0},
    {1080, K::Checkbox, "ゲームパッドを使用する(&P)", 8, 118, 134, 10, 0},
    {1313, K::Combo, "", 146, 116, 60, 12, 0},
    {1168, K::Combo, "", 8, 132, 272, 12, kCtlDisabled},
    {1084, K::Checkbox, "インターネットに接続する(&N)", 8, 150, 134, 10, 0},
    {1085, K::Checkbox, "起動時にアップデートをチェックする(&U)", 146, 150, 134, 10, 0},
    {1092, K::Button, "このページを初期設定に戻す", 146, 166, 134, 14, 0},
};

// 222: the news page (the publisher's news, opened in the browser).
const ControlTemplate kNewsPageControls[] = {
    {kUnnumbered, K::Static, "お知らせ", 8, 8, 272, 10, 0},
    {1000, K::Link, "", 8, 24, 272, 12, 0},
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

#define ORVEN4_TEMPLATE(id, caption, w, h, controls) \
    DialogTemplate { id, caption, w, h, controls, std::size(controls) }

const DialogTemplate kTemplates[] = {
    ORVEN4_TEMPLATE(kVersionDialog, "バージョン情報", 212, 64, kVersionControls),
    ORVEN4_TEMPLATE(kSafetyNoticeDialog, "お知らせ", 300, 208, kSafetyNoticeControls),
    ORVEN4_TEMPLATE(kLaunchDialog, "", 300, 252, kLaunchControls),
    ORVEN4_TEMPLATE(kLaunchSettingsPage, "", 288, 186, kLaunchPageControls),
    ORVEN4_TEMPLATE(kNewsPage, "", 288, 186, kNewsPageControls),
    ORVEN4_TEMPLATE(kModeSwitchFailedDialog, "エラー", 272, 84, kModeSwitchFailedControls),
};

#undef ORVEN4_TEMPLATE

}  // namespace

const DialogTemplate* FindDialogTemplate(int id) {
    for (const DialogTemplate& t : kTemplates)
        if (t.id == id) return &t;
    return nullptr;
}

}  // namespace win
