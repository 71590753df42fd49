/*
 * Builds the CP932 mark-up strings that describe feats, items, quests and skills. Text fields are
 * read within their width, split into lines and joined with the indenting line end, while numbers
 * go through a clamping conversion before they are formatted. The labels and formats come from one
 * table, converted from UTF-8 on first use and shared by the builders. Record text enters the
 * formatter as an argument and not as part of the format, so a percent sign in a name is printed
 * as it stands.
 */
#include "menus/description_texts.h"

#include <cmath>
#include <cstring>

#include "foundation/system/safe_format.h"
#include "platform/win32/text.h"
#include "ui/list_menu.h"

namespace menus {

namespace {

using foundation::safe_format;

// The fixed texts, converted once to the game's code page.
struct DescriptionWords {
    std::string line_end, ideographic_space, lapis_holes, infinite, percent_row, quest_title, reward_text,
        reward_money, gold, client, request, monsters, power_hits, power_hits_base, power, power_base;
    std::string element_attack[SItemData::kElements], element_defence[SItemData::kElements];
    std::string stat[SItemData::kStats];
    std::string attack, intelligence;
};

// The table is a function-local static: the first call runs the conversions and later calls return
// the same object, so references to it stay valid.
const DescriptionWords& description_words() {
    static const DescriptionWords w = [] {
        auto c = [](const char* utf8) { return win::text::Utf8ToCp932(utf8); };
        DescriptionWords d;
        d.line_end = c("\n　");
        d.ideographic_space = c("　");
        d.lapis_holes = c("（ラピス穴:%d）　");
        d.infinite = c("%s∞　");
        // The sign after the number is the full-width percent, plain text to the formatter, so it
        // is not doubled as an ASCII one would be.
        d.percent_row = c("%s%s%s%d％ ");
        d.quest_title = c("Lv%2d 『%s』\n");
        d.reward_text = c("報酬：%s\n");
        d.reward_money = c("報酬：%d%s\n");
        d.gold = c("Ｇ");
        d.client = c("依頼主：%s\n");
        d.request = c("依頼内容：\n　");
        d.monsters = c("出現魔物：\n　");
        // The four power formats take their arguments in one order: leading text, label, base (in
        // the two base forms), percent, then hits (in the two Hit forms). A changed placeholder
        // needs the matching change in SkillLines.
        d.power_hits = c("%s威力:%sx%d％x%dHit");
        d.power_hits_base = c("%s威力:(%s+%d)x%d％x%dHit");
        d.power = c("%s威力:%sx%d％");
        d.power_base = c("%s威力:(%s+%d)x%d％");
        // Index i here, in the defence labels and in kElementColour means the same element, and
        // follows the order of the doubles in the item record. Reordering one of them alone would
        // mislabel the rates.
        const char* attack[] = {"無攻", "火攻", "水攻", "木攻", "光攻", "闇攻"};
        const char* defence[] = {"無防", "火防", "水防", "木防", "光防", "闇防"};
        const char* stat[] = {"ＨＰ", "ＭＰ", "攻撃", "防御", "知力", "精神", "ダミー"};
        for (int i = 0; i < SItemData::kElements; ++i) {
            d.element_attack[i] = c(attack[i]);
            d.element_defence[i] = c(defence[i]);
        }
        for (int i = 0; i < SItemData::kStats; ++i) d.stat[i] = c(stat[i]);
        d.attack = c("攻撃");
        d.intelligence = c("知力");
        return d;
    }();
    return w;
}

constexpr const char* kElementColour[SItemData::kElements] = {"[ffffff]", "[ff4040]", "[4040ff]",
                                                               "[20a020]", "[a0a020]", "[ff80ff]"};

// A record's number truncated towards zero into the int range (a value past
// it stops at the range's end rather than being undefined).
int TruncatedInt(double v) {
    // NaN has to be caught first: it fails both range comparisons and would reach the cast, which
    // is undefined for it.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return int(-2147483647 - 1);
    return int(std::trunc(v));
}

// The line end follows the last line too, so whatever is appended next starts on a fresh, indented
// line. An empty list adds nothing.
void AppendRecordLines(std::string& out, const std::vector<std::string>& lines) {
    for (const std::string& l : lines) out += l + description_words().line_end;
}

// The element rates: "%s%s%s%d％ " each (colour, label, sign, percent); true when one was written.
// The record is packed to 4 bytes, so its doubles may sit unaligned: they are
// read by copying their bytes, never through a double reference.
double UnalignedDouble(const void* at) {
    double d;
    std::memcpy(&d, at, sizeof d);
    return d;
}

// The rates pointer addresses kElements doubles in a row. A rate of 0.25 becomes 25 and is written
// as "+25％ "; -0.5 becomes -50, whose minus comes from the number itself, so no sign is added.
bool AppendElementRates(std::string& out, const void* rates, const std::string (&labels)[SItemData::kElements]) {
    bool any = false;
    for (int i = 0; i < SItemData::kElements; ++i) {
        const double r = UnalignedDouble(static_cast<const char*>(rates) + i * sizeof(double));
        if (r == 0 || std::isnan(r)) continue;
        const int percent = TruncatedInt(r * 100.0);
        out += safe_format(description_words().percent_row, {kElementColour[i], labels[i], percent > 0 ? "+" : "", percent});
        any = true;
    }
    return any;
}

}  // namespace

// A field filled to its whole width has no terminator, which is why the length is bounded. A null
// field gives an empty string.
std::string RecordText(const char* field, size_t width) {
    return field ? std::string(field, strnlen(field, width)) : std::string();
}

// The splitter gets a terminated copy, so it cannot run past the end of the record's field.
std::vector<std::string> RecordTextLines(const char* field, size_t width) {
    return list_menu_detail::PopupTokens(RecordText(field, width).c_str());
}

std::string IconCode() { return safe_format("{%02x}", {0}); }

std::string FeatComment(const SFeatData& feat) {
    std::string out = RecordText(feat.name) + description_words().line_end;
    AppendRecordLines(out, RecordTextLines(feat.comment));
    return out;
}

std::string ItemDescription(const SItemData& item, int32_t) {
    const DescriptionWords& w = description_words();
    const int32_t kind = ItemKind(item.id);
    std::string out = RecordText(item.name);
    const std::string subtitle = RecordText(item.subtitle);
    if (!subtitle.empty()) out += "[707070](" + subtitle + ")";
    if (kind == 8) out += safe_format(w.lapis_holes, {0});
    out += w.line_end;
    AppendRecordLines(out, RecordTextLines(item.description));
    // Stat bonuses and element rates are listed for these three item kinds; other kinds end after
    // their description lines.
    if (kind == 8 || kind == 10 || kind == 13) {
        bool any = false;
        for (int i = 0; i < SItemData::kStats; ++i) {
            const double b = UnalignedDouble(reinterpret_cast<const char*>(&item.stat_bonus) + i * sizeof(double));
            if (b == 0 || std::isnan(b)) continue;
            // Infinity is handled before the conversion, which would otherwise clamp it and print
            // 2147483647.
            if (std::isinf(b)) {
                out += safe_format(w.infinite, {w.stat[i]});
            } else {
                const int v = TruncatedInt(b);
                out += safe_format("%s%s%d" + w.ideographic_space, {w.stat[i], v > 0 ? "+" : "", v});
            }
            any = true;
        }
        // The break is written when at least one bonus was, so an item without bonuses gets no
        // blank line before its element rates.
        if (any) out += w.line_end;
        if (AppendElementRates(out, &item.element_attack, w.element_attack)) out += " ";
        AppendElementRates(out, &item.element_defence, w.element_defence);
    }
    // An attached skill would follow in grey; the store has no skill records to look one up.
    return out;
}

std::string QuestDescription(const SQuestData& quest, int32_t level_offset) {
    const DescriptionWords& w = description_words();
    // A line holding just a full-width space, used as the gap between the sections.
    const std::string spacer = w.ideographic_space + "\n";
    // The sum is made in 64 bits so that a large level and offset cannot overflow a signed int
    // while being added. Level 12 with offset 3 shows as "Lv15".
    const int level = int(int64_t(quest.level) + level_offset);
    std::string out = safe_format(w.quest_title, {level, RecordText(quest.name)}) + spacer;
    const std::string reward_text = RecordText(quest.reward_text);
    // A reward text takes the place of the money amount; with an empty one, a reward of 500 reads
    // "報酬：500Ｇ".
    out += reward_text.empty() ? safe_format(w.reward_money, {quest.reward, w.gold})
                               : safe_format(w.reward_text, {reward_text});
    out += spacer;
    out += safe_format(w.client, {RecordText(quest.client)}) + spacer;
    out += w.request;
    const std::vector<std::string> request = RecordTextLines(quest.request);
    AppendRecordLines(out, request);
    // Short requests are padded to four lines, so the monster list starts at the same height for
    // requests of up to four lines. Two lines get two blank ones; five get none.
    for (size_t i = request.size(); i < 4; ++i) out += w.line_end;
    out += spacer + w.monsters;
    AppendRecordLines(out, RecordTextLines(quest.monsters));
    return out;
}

std::string SkillLines(const SSkillData& skill, const char* prefix, bool with_icon) {
    const DescriptionWords& w = description_words();
    std::string out;
    const std::vector<std::string> lines = RecordTextLines(skill.description);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (prefix) out += prefix;
        // The icon marks the first line, and the following lines get a full-width space in its
        // place.
        if (with_icon) out += i == 0 ? IconCode() : w.ideographic_space;
        out += lines[i] + w.line_end;
    }
    const uint8_t f = skill.flags;
    // The power line needs a growth flag and must not be suppressed by kNoPowerLine; otherwise the
    // description lines are the whole result.
    if ((f & SSkillData::kNoPowerLine) || !(f & (SSkillData::kGrowsWithAttack | SSkillData::kGrowsWithIntelligence)))
        return out;
    // Attack takes precedence when both growth flags are set, and the label, base and multiplier
    // are then all taken from the attack side.
    const bool attack = (f & SSkillData::kGrowsWithAttack) != 0;
    const std::string& label = attack ? w.attack : w.intelligence;
    const double base = attack ? skill.attack_base : skill.intelligence_base;
    const double multiplier = attack ? skill.attack_multiplier : skill.intelligence_multiplier;
    // A rate of 1.5 with a multiplier of 2.0 gives 300 percent.
    const int percent = TruncatedInt(skill.rate * multiplier * 100.0);
    const int hits = skill.hits;
    if (prefix) out += prefix;
    if (with_icon) out += w.ideographic_space;
    // Zero hits leaves out the Hit part. With the attack label, 150 percent and 3 hits, a zero
    // base gives "威力:攻撃x150％x3Hit" and a base of 20 gives "威力:(攻撃+20)x150％x3Hit".
    if (hits != 0) {
        out += base == 0 ? safe_format(w.power_hits, {"", label, percent, hits})
                         : safe_format(w.power_hits_base, {"", label, TruncatedInt(base), percent, hits});
    } else {
        out += base == 0 ? safe_format(w.power, {"", label, percent})
                         : safe_format(w.power_base, {"", label, TruncatedInt(base), percent});
    }
    return out;
}

std::string SkillDescription(const SSkillData& skill) {
    std::string out = safe_format("{%02x}%s%s", {0, RecordText(skill.name), "[707070]"});
    const std::string sub = RecordText(skill.sub_text);
    if (!sub.empty()) out += "(" + sub + ")";
    out += description_words().line_end;
    // The heading already carries the icon, so the lines are requested without one and without a
    // prefix.
    out += SkillLines(skill, nullptr, false);
    return out;
}

}  // namespace menus
