// The check that every test has a time limit, on listings in ctest's JSON shape: the tests it names
// and its messages; and its JSON reader, which reads a text in one pass whatever its white space.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "JsonReader.h"
#include "TimeLimitCheck.h"

namespace kauri::testing {
namespace {

// The value again as compact JSON, strings unescaped: two texts of one value give one dump.
std::string Dump(const JsonValue& value) {
  // Numbers and booleans are dumped from the text the reader kept, so 60.0 and 60 give different
  // dumps although they are equal. A comma follows each item, the last one included, which makes
  // the dump fit for comparison but not for reading back.
  switch (value.kind) {
    case JsonValue::Kind::kNull:
      return "null";
    case JsonValue::Kind::kBoolean:
    case JsonValue::Kind::kNumber:
      return value.text;
    case JsonValue::Kind::kString:
      return "<" + value.text + ">";
    case JsonValue::Kind::kArray: {
      std::string out = "[";
      for (const JsonValue& item : value.items) out += Dump(item) + ",";
      return out + "]";
    }
    case JsonValue::Kind::kObject: {
      std::string out = "{";
      // The names in keys and the values in items run in parallel: entry i of one belongs to entry
      // i of the other. The dump follows their order, so two objects with the same members in
      // another order would differ.
      for (std::size_t i = 0; i < value.items.size(); ++i)
        out += "<" + value.keys[i] + ">:" + Dump(value.items[i]) + ",";
      return out + "}";
    }
  }
  return "?";
}

TEST(JsonReader, ReadsOneValueWhateverItsWhiteSpace) {
  // The commas before the closing brackets come from Dump. The numbers stand here exactly as in
  // the texts, so a reader that rounded or reformatted them, say 1e+30 to its digits, would fail.
  const std::string expected =
      "{<tests>:[{<name>:<a>,<properties>:[{<name>:<TIMEOUT>,<value>:60.0,},],},],"
      "<flags>:[true,false,null,-0.5,1e+30,9.9999999999999995e-07,],<empty>:{},<none>:[],}";
  const char* texts[] = {
      R"({"tests":[{"name":"a","properties":[{"name":"TIMEOUT","value":60.0}]}],)"
      R"("flags":[true,false,null,-0.5,1e+30,9.9999999999999995e-07],"empty":{},"none":[]})",
      // as ctest prints it
      "{\n  \"tests\" : \n  [\n    {\n      \"name\" : \"a\",\n      \"properties\" : \n      [\n"
      "        {\n          \"name\" : \"TIMEOUT\",\n          \"value\" : 60.0\n        }\n      ]\n    }\n  ],\n"
      "  \"flags\" : [ true, false, null, -0.5, 1e+30, 9.9999999999999995e-07 ],\n"
      "  \"empty\" : {},\n  \"none\" : []\n}",
      // Windows line ends and tabs
      "\r\n{\t\"tests\"\t:[ {\"name\":\"a\" ,\r\n\"properties\":[{ \"name\" :\"TIMEOUT\", \"value\":60.0 } ] } ] ,"
      "\"flags\":[true ,false,\tnull,-0.5 ,1e+30,9.9999999999999995e-07\r\n],\"empty\":{ },\"none\":[\n]}\r\n",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Dump(ReadJson(text)), expected);
  }
}

TEST(JsonReader, DecodesTheEscapesOfAString) {
  const JsonValue value = ReadJson(R"("q\" b\\ s\/ \b\f\n\r\t \u0041\u00e9\u20AC\ud83d\ude00")");
  EXPECT_EQ(value.kind, JsonValue::Kind::kString);
  EXPECT_EQ(value.text, "q\" b\\ s/ \b\f\n\r\t A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

TEST(JsonReader, FindsTheLastMemberOfAName) {
  const JsonValue value = ReadJson(R"({"a": 1, "b": 2, "a": 3})");
  ASSERT_NE(value.Member("a"), nullptr);
  EXPECT_EQ(value.Member("a")->text, "3");
  EXPECT_EQ(value.Member("c"), nullptr);
  // Asking an array for a member gives null instead of a fault. Check relies on this: a listing
  // that is a list, or a test that is a plain number, ends in its own message about what is
  // absent.
  EXPECT_EQ(ReadJson("[1]").Member("a"), nullptr);
}

TEST(JsonReader, RefusesWhatIsNotOneJsonValueWithItsLineAndColumn) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "line 1, column 1: expected a value, found the end of the text"},
      {"  \n", "line 2, column 1: expected a value, found the end of the text"},
      {"{\n  \"a\" : ,\n}", "line 2, column 9: expected a value, found ','"},
      {R"({"a" 1})", "line 1, column 6: expected ':' after a member name"},
      {R"({"a":1,})", "line 1, column 8: expected a member name in quotes"},
      {"{a:1}", "line 1, column 2: expected a member name in quotes"},
      {R"({"a":1 "b":2})", "line 1, column 8: expected ',' or '}' in an object"},
      {"[1,]", "line 1, column 4: expected a value, found ']'"},
      {"[1 2]", "line 1, column 4: expected ',' or ']' in an array"},
      {"[1", "line 1, column 3: expected ',' or ']' in an array"},
      {"[01]", "line 1, column 3: expected ',' or ']' in an array"},
      {"[1.]", "line 1, column 4: expected a digit after a decimal point"},
      {"[1e]", "line 1, column 4: expected a digit in an exponent"},
      {"[-]", "line 1, column 3: expected a digit in a number"},
      {"[+1]", "line 1, column 2: expected a value, found '+'"},
      {"tru", "line 1, column 1: expected a value, found 't'"},
      {"nul", "line 1, column 1: expected a value, found 'n'"},
      {"1 2", "line 1, column 3: text after the value"},
      {"{} x", "line 1, column 4: text after the value"},
      {"\"abc", "line 1, column 5: a string without its closing quote"},
      {"\"abc\\", "line 1, column 6: a string without its closing quote"},
      {"\"a\nb\"", "line 1, column 3: a control character in a string"},
      {R"("\x")", "line 1, column 3: an unknown escape \\x in a string"},
      {R"("\u00g0")", "line 1, column 6: expected four hexadecimal digits after \\u"},
      {R"("\ud83d")", "line 1, column 8: a high surrogate \\u escape without a low one after it"},
      {R"("\ud83d\u0041")", "line 1, column 14: a high surrogate \\u escape without a low one after it"},
      {R"("\ude00")", "line 1, column 4: a low surrogate \\u escape without a high one before it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      (void)ReadJson(c.text);
      // Reached when the text is accepted. The failure is not fatal, so the cases after it still
      // run.
      ADD_FAILURE() << "read";
    } catch (const JsonError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

// Both sides of the limit are tested: kJsonDepthLimit levels must be read, one more must be
// refused.
TEST(JsonReader, RefusesNestingPastItsLimitWithoutExhaustingTheStack) {
  const auto nested = [](std::size_t depth, char open, char close) {
    return std::string(depth, open) + std::string(depth, close);
  };
  EXPECT_EQ(ReadJson(nested(kJsonDepthLimit, '[', ']')).kind, JsonValue::Kind::kArray);
  // Objects count towards the limit as arrays do. The number in the innermost one adds no level,
  // so this text is exactly at the limit.
  std::string objects;
  for (int i = 0; i < kJsonDepthLimit; ++i) objects += R"({"a":)";
  objects += "1" + std::string(kJsonDepthLimit, '}');
  EXPECT_EQ(ReadJson(objects).kind, JsonValue::Kind::kObject);
  // Each bracket is one character, so the first one too deep stands in column kJsonDepthLimit + 1,
  // and a million of them must stop at that same column. In the last text the object takes one
  // level and the five characters {"a": before the arrays, so the array numbered kJsonDepthLimit
  // is the one too deep, at that number plus 5.
  const struct {
    std::string text;
    int column;
  } deep[] = {
      {nested(kJsonDepthLimit + 1, '[', ']'), kJsonDepthLimit + 1},
      {nested(1000000, '[', ']'), kJsonDepthLimit + 1},
      {R"({"a":)" + nested(kJsonDepthLimit, '[', ']') + "}", kJsonDepthLimit + 5},
  };
  for (const auto& c : deep) {
    // The size stands for the text, which is two million characters long in the second case.
    SCOPED_TRACE(c.text.size());
    try {
      (void)ReadJson(c.text);
      ADD_FAILURE() << "read";
    } catch (const JsonError& error) {
      EXPECT_EQ(error.what(), "line 1, column " + std::to_string(c.column) +
                                  ": arrays and objects nested deeper than " + std::to_string(kJsonDepthLimit));
    }
  }
}

// A listing of ctest's shape with the tests given (each an object's members, without braces).
std::string Listing(std::initializer_list<std::string> tests) {
  // The members around the tests imitate a real listing; Check looks up "tests" alone and must not
  // be disturbed by the others.
  std::string out = R"({"backtraceGraph":{"commands":["add_test"],"files":[],"nodes":[{"file":0}]},)"
                    R"("kind":"ctestInfo","tests":[)";
  // Empty before the first test, so that no tests at all give the valid list [].
  const char* comma = "";
  for (const std::string& test : tests) {
    // The std::string in the middle is needed for + to join: two character pointers cannot be
    // added.
    out += comma + std::string("{\"backtrace\":1,\"command\":[\"/bin/true\"],") + test + "}";
    comma = ",";
  }
  return out + R"(],"version":{"major":1,"minor":0}})";
}

// The members of a test named `name`, with a TIMEOUT property for each value given.
std::string Listed(const std::string& name, std::initializer_list<std::string> timeouts) {
  // The limits stand between two other properties, one with a list and one with a string as its
  // value, so TimeoutOf has to pick by name and not by place or kind. The name goes in as it is,
  // which lets a caller pass JSON escapes in it.
  std::string out = "\"name\":\"" + name + "\",\"properties\":[{\"name\":\"ENVIRONMENT\",\"value\":[\"A=1\"]}";
  // Each value is JSON text and not a plain string: null, "60" with its quotes and [60] reach the
  // check as three different kinds.
  for (const std::string& timeout : timeouts) out += ",{\"name\":\"TIMEOUT\",\"value\":" + timeout + "}";
  return out + R"(,{"name":"WORKING_DIRECTORY","value":"/b"}])";
}

// Covers the three ways a check ends: a pass, a failure that names tests in the order of the
// listing, and a listing or a least that cannot be used. A least that is refused fails before the
// listing is read.
TEST(TimeLimitCheck, NamesTheTestsWithoutALimitAndThenThoseUnderTheLeast) {
  // In the long case just one of the nine tests has a usable limit; the quoted "60" counts as none
  // because its kind is a string, whatever its digits say. With two TIMEOUTs, 5.0 then 60.0 passes
  // and 60.0 then 5.0 does not. The cut listing ends right after the quote that opens "command",
  // its 120th character, so the string is found unclosed in column 121.
  const struct {
    const char* what;
    std::string listing;
    const char* least;
    bool passed;
    std::string message;
  } cases[] = {
      {"limits of the least and more", Listing({Listed("a", {"60.0"}), Listed("b", {"300.0"}), Listed("c", {"1e+30"})}),
       "60", true, "all 3 tests have a time limit of at least 60 s"},
      {"a fractional least", Listing({Listed("a", {"1.5"})}), "1.5", true,
       "all 1 tests have a time limit of at least 1.5 s"},
      {"no TIMEOUT, no properties, a limit of 0 or under, one that is no number",
       Listing({Listed("a", {"60.0"}), Listed("none", {}), R"("name":"bare")", R"("name":"empty","properties":[])",
                Listed("zero", {"0.0"}), Listed("negative", {"-3.0"}), Listed("null", {"null"}),
                Listed("text", {"\"60\""}), Listed("list", {"[60]"})}),
       "60", false,
       "8 of 9 tests have no time limit:\n  none\n  bare\n  empty\n  zero\n  negative\n  null\n  text\n  list"},
      {"limits under the least",
       Listing({Listed("a", {"60.0"}), Listed("short", {"5.0"}), Listed("tiny", {"9.9999999999999995e-07"})}), "60",
       false, "2 of 3 tests have a time limit under 60 s:\n  short (5.0 s)\n  tiny (9.9999999999999995e-07 s)"},
      {"a missing limit before a short one", Listing({Listed("short", {"5.0"}), Listed("none", {})}), "60", false,
       "1 of 2 tests have no time limit:\n  none"},
      {"the last TIMEOUT of a test counts",
       Listing({Listed("raised", {"5.0", "60.0"}), Listed("lowered", {"60.0", "5.0"})}), "60", false,
       "1 of 2 tests have a time limit under 60 s:\n  lowered (5.0 s)"},
      {"names with escapes", Listing({Listed(R"(q\"uote\\d \u00e9)", {})}), "60", false,
       "1 of 1 tests have no time limit:\n  q\"uote\\d \xC3\xA9"},
      {"no test", Listing({}), "60", false, "no test found in /build"},
      {"no least", Listing({Listed("a", {"60.0"})}), "0", false, "LEAST (seconds) is needed"},
      {"a least that is no number", Listing({Listed("a", {"60.0"})}), "60s", false, "LEAST (seconds) is needed"},
      {"an empty least", Listing({Listed("a", {"60.0"})}), "", false, "LEAST (seconds) is needed"},
      {"no JSON", "No tests were found", "60", false,
       "the listing of the tests in /build cannot be read: line 1, column 1: expected a value, found 'N'"},
      {"a cut listing", Listing({Listed("a", {"60.0"})}).substr(0, 120), "60", false,
       "the listing of the tests in /build cannot be read: line 1, column 121: a string without its closing quote"},
      {"no list of tests", R"({"kind":"ctestInfo","tests":{}})", "60", false,
       "the listing of the tests in /build cannot be read: it has no list of tests"},
      {"a list", "[]", "60", false, "the listing of the tests in /build cannot be read: it has no list of tests"},
      {"a test without a name", Listing({Listed("a", {"60.0"}), R"("properties":[])"}), "60", false,
       "the listing of the tests in /build cannot be read: test 2 has no name"},
      {"a test that is no object", R"({"tests":[7]})", "60", false,
       "the listing of the tests in /build cannot be read: test 1 has no name"},
      {"properties that are no list", Listing({R"("name":"a","properties":{})"}), "60", false,
       "the listing of the tests in /build cannot be read: the properties of a are not a list"},
      {"a property without a name", Listing({R"("name":"a","properties":[{"value":60.0}])"}), "60", false,
       "the listing of the tests in /build cannot be read: a property of a has no name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The build folder is just a name for the messages here; no such folder has to exist.
    const TimeLimitVerdict verdict = CheckTimeLimits(c.listing, c.least, "/build");
    EXPECT_EQ(verdict.passed, c.passed);
    EXPECT_EQ(verdict.message, c.message);
  }
}

}  // namespace
}  // namespace kauri::testing
