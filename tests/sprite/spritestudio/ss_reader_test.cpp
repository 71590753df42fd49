// The part-animation XML reader: element and attribute reads, lists, enums,
// key values and the key lookups by time.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>

#include "sprite/spritestudio/ss_model.h"

namespace {

// Owns the parsed document that the archivers from Root point into, so a Doc has to outlive them.
// A parse failure is reported here but does not stop the test.
struct Doc {
    SsXmlFile file;
    explicit Doc(const std::string& xml) { EXPECT_TRUE(file.Parse(xml.data(), xml.size())) << xml; }
    SsXmlIArchiver Root(const char* name = "r") { return SsXmlIArchiver(file.Root(name)); }
};

TEST(SsReader, TwoAndFourNumberReads) {
    struct Case {
        const char* text;
        bool ok;
        float x, y;
    } cases[] = {
        {"10 20", true, 10, 20},  {"10", false, 0, 0},     {" 10 20", true, 0, 10},
        {"10  20", true, 10, 0},  {"1.5 -2 7", true, 1.5f, -2}, {"", false, 0, 0},
    };
    // The text is cut at each single space and an empty field reads as 0. So " 10 20" gives the
    // fields "", "10", "20" and reads as (0, 10), while "10  20" has its empty field second and
    // reads as (10, 0).
    for (const Case& c : cases) {
        Doc d(std::string("<r><p>") + c.text + "</p></r>");
        SsXmlIArchiver ar = d.Root();
        // Starting from 9 shows that text with too few numbers still overwrites the output with
        // zeros, although the read fails.
        SsFloat2 v{9, 9};
        EXPECT_EQ(ar.ReadFloat2("p", v), c.ok) << c.text;
        EXPECT_EQ(v.x, c.x) << c.text;
        EXPECT_EQ(v.y, c.y) << c.text;
    }
    Doc d("<r><c>1 2 3</c><d>1 2 3 4 5</d></r>");
    SsXmlIArchiver ar = d.Root();
    float four[4] = {7, 7, 7, 7};
    // Unlike the two-number read, a four-number read that fails on too few numbers leaves the
    // array as it was. Numbers past the fourth are ignored.
    EXPECT_FALSE(ar.ReadFloat4("c", four));
    EXPECT_EQ(four[0], 7);
    EXPECT_TRUE(ar.ReadFloat4("d", four));
    EXPECT_EQ(four[3], 4);
    SsFloat2 keep{5, 6};
    // A missing element keeps the old value, where an element with too few numbers would zero it.
    EXPECT_FALSE(ar.ReadFloat2("missing", keep));
    EXPECT_EQ(keep.x, 5);
}

TEST(SsReader, ScalarReadsAndTheirDefaults) {
    Doc d("<r a=\"12\" s=\"x&amp;y\"><b1>1</b1><b2>true</b2><b3>2</b3><b4/><i>42abc</i><f>0.25</f>"
          "<n>\xE3\x81\x82</n></r>");
    SsXmlIArchiver ar = d.Root();
    bool b = true;
    EXPECT_TRUE(ar.ReadBool("b1", b));
    EXPECT_TRUE(b);
    // These elements exist, so the read succeeds, but "true", "2" and empty text all give false;
    // of the texts tried here only "1" gives true.
    for (const char* name : {"b2", "b3", "b4"}) {
        b = true;
        EXPECT_TRUE(ar.ReadBool(name, b));
        EXPECT_FALSE(b) << name;
    }
    b = true;
    // A missing element fails the read and still sets the output to false, so a caller cannot rely
    // on a default stored beforehand.
    EXPECT_FALSE(ar.ReadBool("none", b));
    EXPECT_FALSE(b);
    int i = 5;
    EXPECT_TRUE(ar.ReadInt("i", i));
    EXPECT_EQ(i, 42);
    EXPECT_TRUE(ar.ReadInt("none", i));  // a missing element reads as 0
    EXPECT_EQ(i, 0);
    float f = 0;
    EXPECT_TRUE(ar.ReadFloat("f", f));
    EXPECT_EQ(f, 0.25f);
    std::string s = "keep";
    // A failed string read keeps the old text, unlike the failed bool read above.
    EXPECT_FALSE(ar.ReadString("none", s));
    EXPECT_EQ(s, "keep");
    EXPECT_TRUE(ar.ReadString("n", s));
    EXPECT_EQ(s, "\x82\xA0");  // UTF-8 hiragana A in code page 932
    EXPECT_TRUE(ar.ReadAttributeInt("a", i));
    EXPECT_EQ(i, 12);
    // A missing integer attribute counts as a successful read of 0, as a missing integer element
    // does.
    EXPECT_TRUE(ar.ReadAttributeInt("none", i));
    EXPECT_EQ(i, 0);
    EXPECT_TRUE(ar.ReadAttributeString("s", s));
    EXPECT_EQ(s, "x&y");
    // The result is true although the attribute is missing, and s still holds the text of the read
    // before. The return value therefore does not tell whether the attribute was there.
    EXPECT_TRUE(ar.ReadAttributeString("none", s));
    EXPECT_EQ(s, "x&y");

    // A whole number is read as its leading digits, unless those are not the
    // number written: out of range or in exponent form is 0 and a failed read.
    struct Whole {
        const char* text;
        bool ok;
        int value;
    } wholes[] = {
        {" -7", true, -7},         {"12.7", true, 12},   {"2147483647", true, 2147483647},
        {"1e40", false, 0},        {"3E+2", false, 0},   {"2147483648", false, 0},
        {"-2147483649", false, 0}, {"5e", true, 5},      {"99999999999999999999", false, 0},
    };
    // Element and attribute go through the same cases because both must follow the same rule. "5e"
    // passes as 5 since no exponent digits follow the e, while "3E+2" is a full exponent form and
    // fails.
    for (const Whole& w : wholes) {
        Doc wd(std::string("<r n=\"") + w.text + "\"><i>" + w.text + "</i></r>");
        SsXmlIArchiver wr = wd.Root();
        // Reset to 9 before each read, so that a 0 afterwards is known to have been written by the
        // failed read.
        i = 9;
        EXPECT_EQ(wr.ReadInt("i", i), w.ok) << w.text;
        EXPECT_EQ(i, w.value) << w.text;
        i = 9;
        EXPECT_EQ(wr.ReadAttributeInt("n", i), w.ok) << w.text;
        EXPECT_EQ(i, w.value) << w.text;
    }

    // No current element: every read fails and leaves its output alone.
    SsXmlIArchiver none(nullptr);
    i = 3;
    EXPECT_FALSE(none.ReadInt("i", i));
    EXPECT_FALSE(none.ReadAttributeInt("a", i));
    EXPECT_EQ(i, 3);
    std::vector<std::string> list{"x"};
    EXPECT_FALSE(none.ReadStringList("l", list));
    EXPECT_EQ(list.size(), 1u);
}

TEST(SsReader, StringListsTakeEverySiblingAfterTheFirstValue) {
    Doc d("<r><l><skip>a</skip><value>one</value><value/><other>three</other></l></r>");
    SsXmlIArchiver ar = d.Root();
    std::vector<std::string> list{"old"};
    EXPECT_TRUE(ar.ReadStringList("l", list));
    // Elements before the first value are passed over, but after it the names no longer matter, so
    // "other" is taken too. The empty value element stays in the list as an empty string, and the
    // "old" entry is replaced rather than appended to.
    EXPECT_EQ(list, (std::vector<std::string>{"one", "", "three"}));
    // A missing list is a successful read of no entries and clears the output.
    EXPECT_TRUE(ar.ReadStringList("missing", list));
    EXPECT_TRUE(list.empty());
}

TEST(SsReader, SplitText) {
    // Empty text still gives one empty field. Each separator ends a field, so doubled and trailing
    // spaces produce empty ones: "a  b " has three spaces and four fields.
    EXPECT_EQ(SplitText("", ' '), (std::vector<std::string>{""}));
    EXPECT_EQ(SplitText("a  b ", ' '), (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(SplitText("a\tb", ' '), (std::vector<std::string>{"a\tb"}));
}

TEST(SsReader, EnumerationTexts) {
    SsFilterMode filter;
    ParseEnumText("linear", filter);
    EXPECT_EQ(filter, SsFilterMode_linear);
    // Matching is case-sensitive, and for this enumeration an unknown text becomes the invalid
    // value.
    ParseEnumText("Linear", filter);
    EXPECT_EQ(filter, SsFilterMode_invalid);
    SsIpType ip;
    // Interpolation types differ from the other enumerations here: an unknown text falls back to
    // none, and invalid results from the word itself.
    ParseEnumText("Linear", ip);
    EXPECT_EQ(ip, SsIpType_none);
    ParseEnumText("invalid", ip);
    EXPECT_EQ(ip, SsIpType_invalid);
    ParseEnumText("deceleration", ip);
    EXPECT_EQ(ip, SsIpType_deceleration);
    SsTag tag;
    ParseEnumText("USER", tag);
    EXPECT_EQ(tag, SsTag_USER);
    // Surrounding spaces are not trimmed, so the tag is not recognised.
    ParseEnumText(" CELL", tag);
    EXPECT_EQ(tag, SsTag_invalid);
    SsBoundsType bounds;
    ParseEnumText("circle_smax", bounds);
    EXPECT_EQ(bounds, SsBoundsType_circle_smax);
    SsAlphaBlendType blend;
    ParseEnumText("sub", blend);
    EXPECT_EQ(blend, SsAlphaBlendType_sub);
    SsWrapMode wrap;
    ParseEnumText("mirror", wrap);
    EXPECT_EQ(wrap, SsWrapMode_mirror);
    SsPartType part;
    ParseEnumText("instance", part);
    EXPECT_EQ(part, SsPartType_instance);
    SsSortMode sort;
    ParseEnumText("z", sort);
    EXPECT_EQ(sort, SsSortMode_z);
    SsInheritType inherit;
    ParseEnumText("self", inherit);
    EXPECT_EQ(inherit, SsInheritType_self);
}

TEST(SsReader, KeyValueForms) {
    struct Case {
        const char* text;
        int tag;
        float number;
    } cases[] = {
        {"12", dynamic_value::kFloat, 12.0f},  {"-0.5", dynamic_value::kFloat, -0.5f},
        {"1e3", dynamic_value::kString, 0},    {"10 20", dynamic_value::kString, 0},
        {"0080", dynamic_value::kFloat, 80.0f}, {"FF80", dynamic_value::kString, 0},
    };
    // Plain decimal text becomes a float and other forms stay strings. "1e3" is one of those,
    // although it could be read as a number. "0080" does become 80, and its leading zeros survive
    // only in the raw value, which matters when such digits are meant as hexadecimal.
    for (const Case& c : cases) {
        Doc d(std::string("<key><value>") + c.text + "</value></key>");
        SsXmlIArchiver ar = d.Root("key");
        dynamic_value v, raw;
        ReadKeyValue(ar, "value", v, &raw);
        ASSERT_EQ(v.tag(), c.tag) << c.text;
        if (c.tag == dynamic_value::kFloat) {
            EXPECT_EQ(v.as_float(), c.number);
        } else {
            EXPECT_EQ(v.as_string(), c.text);
        }
        // The raw form keeps the digits as written.
        ASSERT_EQ(raw.tag(), dynamic_value::kString);
        EXPECT_EQ(raw.as_string(), c.text);
    }

    Doc d("<key><value>ignored<target>whole</target><color><rgba>FF80</rgba><rate>1</rate></color>"
          "<empty/><dup>1</dup><dup>2</dup><big>16777217</big></value></key>");
    SsXmlIArchiver ar = d.Root("key");
    dynamic_value v, raw;
    ReadKeyValue(ar, "value", v, &raw);
    // Child elements turn the value into an object, and the loose text "ignored" beside them is
    // dropped.
    ASSERT_EQ(v.tag(), dynamic_value::kObject);
    EXPECT_EQ(v["target"].as_string(), "whole");
    EXPECT_EQ(v["color"]["rgba"].as_string(), "FF80");
    EXPECT_EQ(v["color"]["rate"].as_float(), 1.0f);
    // An empty element reads as nil but is still a member of the object, which the count below
    // confirms.
    EXPECT_TRUE(v["empty"].is_nil());
    EXPECT_EQ(v.object().count("empty"), 1u);
    // Of two children with one name the later replaces the earlier.
    EXPECT_EQ(v["dup"].as_float(), 2.0f);
    // 16777217 is 2 to the 24th plus 1, the first whole number a float cannot hold.
    EXPECT_EQ(raw["big"].as_string(), "16777217");  // the float lost the last digit
    EXPECT_EQ(raw["color"]["rate"].as_string(), "1");

    dynamic_value untouched(3.0f);
    // A missing element leaves the value as it was, so a caller may set a default beforehand.
    ReadKeyValue(ar, "nothing", untouched);
    EXPECT_EQ(untouched.as_float(), 3.0f);
}

// The keys stand out of time order, 10, 0, 20, 10, with two sharing a time, so that lookups
// relying on file order or on unique times would fail the test below.
const char* kAttribute = R"(<attribute tag="POSX">
  <key time="10" ipType="bezier"><curve>1 2 3 4</curve><value>5</value></key>
  <key time="0"><curve>9 9 9 9</curve><value>1</value></key>
  <key time="20" ipType="hermite"><curve>1 2 3</curve></key>
  <key time="10" ipType="linear"><value>7</value></key>
</attribute>)";

TEST(SsReader, KeysKeepFileOrderAndLookUpByTime) {
    Doc d(kAttribute);
    SsXmlIArchiver ar = d.Root("attribute");
    SsAttribute a;
    a.Serialize(ar);
    EXPECT_EQ(a.tag, SsTag_POSX);
    ASSERT_EQ(a.keys.size(), 4u);
    EXPECT_EQ(a.keys[0]->time, 10);
    EXPECT_EQ(a.keys[0]->ipType, SsIpType_bezier);
    // The fourth of the curve's numbers is endValue.
    EXPECT_EQ(a.keys[0]->curve.endValue, 4.0f);
    EXPECT_EQ(a.keys[1]->ipType, SsIpType_none);
    EXPECT_EQ(a.keys[1]->curve.startTime, 0.0f);  // no ipType: the curve is not read
    EXPECT_EQ(a.keys[2]->curve.startValue, 0.0f);  // three numbers: left at 0
    EXPECT_TRUE(a.keys[2]->value.is_nil());

    // Of two keys at time 10 the later one is found.
    EXPECT_EQ(a.FindKeyAtOrBefore(15), a.keys[3].get());
    // Before the earliest key, at time 0, there is nothing to hold, so the result is null.
    EXPECT_EQ(a.FindKeyAtOrBefore(-1), nullptr);
    EXPECT_EQ(a.FindKeyAtOrBefore(25), a.keys[2].get());
    // The comparison is strict: asking after 10 passes both keys at 10 and finds the one at 20.
    EXPECT_EQ(a.FindKeyAfter(10), a.keys[2].get());
    EXPECT_EQ(a.FindKeyAfter(20), nullptr);
    // First means the earliest by time, here the second key in the file.
    EXPECT_EQ(a.FirstKey(), a.keys[1].get());

    SsAttribute empty;
    EXPECT_EQ(empty.FirstKey(), nullptr);
    EXPECT_EQ(empty.FindKeyAfter(0), nullptr);
}

TEST(SsReader, PartsAndInheritRates) {
    Doc d("<value><name>arm</name><arrayIndex>2</arrayIndex><parentIndex>-1</parentIndex><type>normal</type>"
          "<alphaBlendType>add</alphaBlendType><ineheritRates><ALPH>0.5</ALPH><ZZZZ>3</ZZZZ><FLPH/></ineheritRates>"
          "</value>");
    SsXmlIArchiver ar = d.Root("value");
    SsPart p;
    p.Serialize(ar);
    EXPECT_EQ(p.name, "arm");
    EXPECT_EQ(p.arrayIndex, 2);
    EXPECT_EQ(p.parentIndex, -1);
    EXPECT_EQ(p.type, SsPartType_normal);
    // The part has no boundsType element, and the field ends up invalid rather than at some usable
    // type.
    EXPECT_EQ(p.boundsType, SsBoundsType_invalid);
    EXPECT_EQ(p.alphaBlendType, SsAlphaBlendType_add);
    // Five tags, the flips and HIDE, start with rate 0 and the others with 1; the file then
    // overrides single rates, as ALPH does here. The unknown name ZZZZ changes no rate, and the
    // empty FLPH element leaves 0.
    for (int t = 0; t < SsTag_num; ++t) {
        float expect = (t == SsTag_FLPV || t == SsTag_HIDE || t == SsTag_IFLH || t == SsTag_IFLV || t == SsTag_FLPH)
                           ? 0.0f
                           : 1.0f;
        if (t == SsTag_ALPH) expect = 0.5f;
        EXPECT_EQ(p.inheritRates[t], expect) << SsTagName(t);
    }
}

TEST(SsReader, MalformedDocumentsFailToParse) {
    SsXmlFile f;
    EXPECT_FALSE(f.Parse("", 0));
    EXPECT_FALSE(f.Parse("<a><b></a>", 10));
    // A null pointer has to be refused even when the length claims there is data.
    EXPECT_FALSE(f.Parse(nullptr, 5));
    // The length counts bytes: three for the mark and four for the element.
    EXPECT_TRUE(f.Parse("\xEF\xBB\xBF<a/>", 7));  // a UTF-8 byte-order mark is skipped
    EXPECT_NE(f.Root("a"), nullptr);
    EXPECT_EQ(f.Root("b"), nullptr);
}

}  // namespace
