/*
 * Pins the exact text that JsonText gives for a value in each of its two styles. Tables pair a
 * value with both expected spellings, and a loop writes it in both, naming the row's rule on a
 * mismatch. The styles differ in the case of hex digits in escapes, in the escaping of markup and
 * in the form of fractions.
 */
#include <gtest/gtest.h>

#include <limits>

#include "common/json.h"

namespace velandrix::common {
namespace {

struct StringCase {
    const char* rule;
    // Holds a zero byte in the row of control characters, where the explicit length of 7 keeps the
    // final \0 that a plain C string would lose.
    std::string text;
    const char* plain;     // JsonStyle::kPlain
    const char* htmlSafe;  // JsonStyle::kHtmlSafe
};

// Bytes outside UTF-8 are escaped one by one, not replaced as a sequence: 0xE2 0x82 without its
// third byte gives two escapes, 00E2 and 0082.
const StringCase kStrings[] = {
    {"quotes and backslashes take a backslash", "a\"b\\c", R"("a\"b\\c")", R"("a\"b\\c")"},
    {"control characters are \\u escapes, never the short forms",
     std::string("\n\t\r\b\f\x1F\0", 7), R"("\u000A\u0009\u000D\u0008\u000C\u001F\u0000")",
     R"("\u000a\u0009\u000d\u0008\u000c\u001f\u0000")"},
    {"well-formed UTF-8 stays as it is", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
     "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
    {"a byte outside UTF-8 is its Latin-1 character", "PAN\xE9", R"("PAN\u00E9")",
     R"("PAN\u00e9")"},
    {"overlong forms, surrogates and cut sequences are outside UTF-8",
     "\xC0\xAF\xED\xA0\x80\xE2\x82", R"("\u00C0\u00AF\u00ED\u00A0\u0080\u00E2\u0082")",
     R"("\u00c0\u00af\u00ed\u00a0\u0080\u00e2\u0082")"},
    {"markup characters are escaped for the page only", "<a href='x'>&</a>\x7F",
     "\"<a href='x'>&</a>\x7F\"",
     R"("\u003ca href=\u0027x\u0027\u003e\u0026\u003c/a\u003e\u007f")"},
};

TEST(JsonText, StringsAreEscapedAsEachStyleDocuments) {
    for (const StringCase& c : kStrings) {
        EXPECT_EQ(JsonText(Json(c.text), JsonStyle::kPlain), c.plain) << c.rule;
        EXPECT_EQ(JsonText(Json(c.text), JsonStyle::kHtmlSafe), c.htmlSafe) << c.rule;
    }
}

TEST(JsonText, KeysAreEscapedAsStringsAndMembersKeepTheirOrder) {
    Json object;
    object["z"] = 1;
    object["a\n<"] = "b";
    object["m"] = Json::array({1, 2});
    EXPECT_EQ(JsonText(object, JsonStyle::kPlain), R"({"z":1,"a\u000A<":"b","m":[1,2]})");
    EXPECT_EQ(JsonText(object, JsonStyle::kHtmlSafe), R"({"z":1,"a\u000a\u003c":"b","m":[1,2]})");
}

struct NumberCase {
    const char* rule;
    Json value;
    const char* plain;
    const char* htmlSafe;
};

TEST(JsonText, NumbersAsEachStyleDocuments) {
    const double inf = std::numeric_limits<double>::infinity();
    // The plain style writes six places after the point, the other six significant digits:
    // 12.3456789 becomes 12.345679 and 12.3457. The largest uint64_t must not pass through a
    // double, which would round it.
    const NumberCase cases[] = {
        {"integers in decimal", Json(-42), "-42", "-42"},
        {"large unsigned integers whole", Json(uint64_t{18446744073709551615u}),
         "18446744073709551615", "18446744073709551615"},
        {"a whole fraction", Json(5.0), "5.000000", "5"},
        {"a fraction rounded", Json(12.3456789), "12.345679", "12.3457"},
        {"a small fraction", Json(0.00001), "0.000010", "1e-05"},
        {"negative zero", Json(-0.0), "-0.000000", "-0"},
        {"not finite is null", Json(inf), "null", "null"},
        {"not a number is null", Json(std::nan("")), "null", "null"},
        {"booleans and null", Json::array({true, false, nullptr}), "[true,false,null]",
         "[true,false,null]"},
        {"empty containers", Json::array({Json::object(), Json::array()}), "[{},[]]", "[{},[]]"},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(JsonText(c.value, JsonStyle::kPlain), c.plain) << c.rule;
        EXPECT_EQ(JsonText(c.value, JsonStyle::kHtmlSafe), c.htmlSafe) << c.rule;
    }
}

}  // namespace
}  // namespace velandrix::common
