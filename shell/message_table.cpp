/*
 * Looks up user-interface texts by number. The sparse UTF-8 list is spread into a full array of
 * CP932 strings by the first lookup that passes the index check; later lookups read the same
 * array, so a returned pointer stays good until static objects are destroyed at exit.
 */
#include "shell/message_table.h"

#include <array>
#include <string>

#include "platform/win32/text.h"

namespace shell {

namespace {

struct Entry {
    int index;
    const char* utf8;
};

// The texts in UTF-8; they become CP932 once, on first use. Entries not
// listed are empty texts.
const Entry kEntries[] = {
    {0, "エラー"},
    {1, "警告！"},
    {2, "確認"},
    {3, "お知らせ"},
    {115, "フルスクリーンモードが解除されますがよろしいですか？\n動作が不安定になることがありますのでセーブをお奨めします。"},
    {126, "ウィンドウ表示にする"},
    {127, "フルスクリーンにする"},
    {153, "%0D%0ACtrlキーを押しながら、Vを押してください。%0D%0A前回動作時のレポートが貼り付けられます。%0D%0A"},
    {154, "%s ver.%d.%02d%c が見つかりました。\nアップデートを行いますか？"},
    {155, "環境設定でアップデートのチェックを行わないようにすることが出来ます。"},
    {156, "%s ver.%d.%02d%c をダウンロードしています..."},
    {157, "アップデートを中断しますか？"},
    {158, "%s のダウンロードでエラーが発生しました。\nアップデートを中断します。"},
    {159, "%s の作成に失敗しました。\nアップデートを中断します。"},
    {160, "%s をダウンロードしています(%s/%s)\n%d.%01d%% 完了しました。"},
    {163, ":サポート依頼"},
    {171, "サーバーとの接続に失敗しました。\nネットワーク接続に異常がなければ\nしばらく間を空けてから試してみてください。"},
    {180, "タイトルを入力してください。"},
    {181, "この内容でアップロードしてもよろしいですか？"},
    {182, "ネタバレ属性：なし"},
    {183, "ネタバレ属性：あり"},
};

const std::array<std::string, kMessageTableSize>& Table() {
    static const std::array<std::string, kMessageTableSize> table = [] {
        std::array<std::string, kMessageTableSize> t;
        // The index is not checked here, so each row's index must lie in 0 to 228. If two rows
        // shared one, the later would win.
        for (const Entry& e : kEntries) t[size_t(e.index)] = win::text::Utf8ToCp932(e.utf8);
        return t;
    }();
    return table;
}

}  // namespace

const char* message_text(int index) {
    // A number in range but not listed, such as 5, passes this test and yields an empty string,
    // not null.
    if (index < 0 || index >= kMessageTableSize || index == 4) return nullptr;
    return Table()[size_t(index)].c_str();
}

}  // namespace shell
