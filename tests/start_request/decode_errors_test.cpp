// Each refusal text in the places it can arise: in the record itself, in a field value and
// inside a skipped unknown member, where positions follow slightly different rules.
#include <gtest/gtest.h>

#include <vector>

#include "start_request/decode_outcome.hpp"

namespace norvexa::hub::testing {
namespace {

void expect_all(const std::vector<DecodeCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_decodes_to(c.body, c.expected);
  }
}

TEST(StartParamsDecoding, RecordStructureErrors) {
  expect_all({
      {"bare open bracket", "[", "EOF while parsing a list at line 1 column 1"},
      {"array ends after path", R"(["a")", "EOF while parsing a list at line 1 column 4"},
      {"array ends after arg", R"(["a","b")", "EOF while parsing a list at line 1 column 8"},
      {"array ends after comma", R"(["a",)", "EOF while parsing a value at line 1 column 5"},
      {"array comma before end", R"(["a",])", "trailing comma at line 1 column 6"},
      {"array missing comma", R"(["a" "b"])", "expected `,` or `]` at line 1 column 6"},
      {"array ends after third comma", R"(["a","b",)", "trailing characters at line 1 column 9"},
      {"text after the array", R"(["a","b"] x)", "trailing characters at line 1 column 11"},
      {"array of one, bracket after spaces", "[\"a\"  ] ",
       "invalid length 1, expected struct StartParams with 2 elements at line 1 column 7"},
      {"bare open brace", "{", "EOF while parsing an object at line 1 column 1"},
      {"object ends after key", R"({"path")", "EOF while parsing an object at line 1 column 7"},
      {"object ends after value", R"({"path":"a")", "EOF while parsing an object at line 1 column 11"},
      {"object ends after comma", R"({"path":"a",)", "EOF while parsing a value at line 1 column 12"},
      {"object ends after colon", R"({"path":)", "EOF while parsing a value at line 1 column 8"},
      {"second key not a string", R"({"path":"a",1:2})", "key must be a string at line 1 column 13"},
      {"duplicate arg", R"({"arg":"a","path":"p","arg":"b"})", "duplicate field `arg` at line 1 column 27"},
      {"duplicate via escaped key", R"({"path":"a","p\u0061th":"b"})", "duplicate field `path` at line 1 column 23"},
      {"missing arg after unknown member", R"({"path":"a","x":1} )", "missing field `arg` at line 1 column 18"},
      {"escaped keys match", R"({"p\u0061th":"a","\u0061rg":"b"})", StartParams{"a", "b"}},
      {"members in any order with white space", " \t\r\n{ \"arg\" : \"b\" , \"path\" : \"a\" } \n",
       StartParams{"a", "b"}},
      {"empty texts", R"({"path":"","arg":""})", StartParams{"", ""}},
  });
}

TEST(StartParamsDecoding, ValueErrors) {
  expect_all({
      {"misspelled null", R"({"path":nul,"arg":"b"})", "expected ident at line 1 column 12"},
      {"misspelled true", R"({"path":tru})", "expected ident at line 1 column 12"},
      {"misspelled false at top", "fals!", "expected ident at line 1 column 5"},
      {"literal cut by the end", R"({"path":fal)", "EOF while parsing a value at line 1 column 11"},
      {"boolean true", R"({"path":true,"arg":"b"})", "invalid type: boolean `true`, expected a string at line 1 column 12"},
      {"boolean false in array", R"(["a",false])", "invalid type: boolean `false`, expected a string at line 1 column 10"},
      {"sequence arg", R"(["a",["b"]])", "invalid type: sequence, expected a string at line 1 column 5"},
      {"byte that starts no value", R"({"path":x})", "expected value at line 1 column 9"},
      {"byte that starts no value at top", "]", "expected value at line 1 column 1"},
      {"string described with escapes", R"("a\"b\\c\u0001\u007f\u00e9\t\n\r\u0000")",
       "invalid type: string \"a\\\"b\\\\c\\u{1}\\u{7f}\xc3\xa9\\t\\n\\r\\0\", expected struct StartParams at line 1 column 39"},
  });
}

TEST(StartParamsDecoding, StringErrors) {
  expect_all({
      {"end inside a string", R"({"path":"ab)", "EOF while parsing a string at line 1 column 11"},
      {"end after a backslash", R"({"path":"a\)", "EOF while parsing a string at line 1 column 11"},
      {"end among hex digits", R"({"path":"\u12)", "EOF while parsing a string at line 1 column 13"},
      {"end after a high surrogate", R"({"path":"\ud800)", "EOF while parsing a string at line 1 column 15"},
      {"end inside a key", R"({"pa)", "EOF while parsing a string at line 1 column 4"},
      {"unknown escape", R"({"path":"\x","arg":"b"})", "invalid escape at line 1 column 11"},
      {"tab in a string", "{\"path\":\"a\tb\",\"arg\":\"c\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 11"},
      {"NUL byte in a key", std::string("{\"a\0\":1}", 8),
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
      {"high surrogate, backslash, no u", R"({"path":"\ud800\x","arg":"b"})",
       "unexpected end of hex escape at line 1 column 17"},
      {"high surrogate then another high", R"({"path":"\ud800\ud800","arg":"b"})",
       "lone leading surrogate in hex escape at line 1 column 21"},
      {"high surrogate then plain escape", R"({"path":"\ud800\u0041","arg":"b"})",
       "lone leading surrogate in hex escape at line 1 column 21"},
      {"invalid UTF-8 in a key", "{\"\xff\":1}", "invalid unicode code point at line 1 column 4"},
      {"encoded surrogate", "[\"\xed\xa0\x80\",\"b\"]", "invalid unicode code point at line 1 column 6"},
      {"overlong slash", "[\"\xc0\xaf\",\"b\"]", "invalid unicode code point at line 1 column 5"},
      {"beyond U+10FFFF", "[\"\xf4\x90\x80\x80\",\"b\"]", "invalid unicode code point at line 1 column 7"},
      {"truncated sequence", "[\"abcdefgh\xe2\x82\",\"b\"]", "invalid unicode code point at line 1 column 13"},
      {"all simple escapes", R"(["\"\\\/\b\f\n\r\t","\u00e9\u20AC"])",
       StartParams{"\"\\/\b\f\n\r\t", "\xc3\xa9\xe2\x82\xac"}},
      {"raw multi-byte characters", "[\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 long enough to pass a word\",\"b\"]",
       StartParams{"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 long enough to pass a word", "b"}},
  });
}

TEST(StartParamsDecoding, NumberFormErrors) {
  expect_all({
      {"minus then letter", R"({"path":-x})", "invalid number at line 1 column 10"},
      {"minus at the end", R"({"path":-)", "EOF while parsing a value at line 1 column 9"},
      {"leading zero", R"({"path":01})", "invalid number at line 1 column 10"},
      {"point without digit", R"({"path":1.})", "invalid number at line 1 column 11"},
      {"point at the end", R"({"path":1.)", "EOF while parsing a value at line 1 column 10"},
      {"exponent without digit", R"({"path":1e})", "invalid number at line 1 column 11"},
      {"exponent sign without digit", R"({"path":1e+x})", "invalid number at line 1 column 12"},
      {"exponent at the end", R"({"path":1E-)", "EOF while parsing a value at line 1 column 11"},
      {"too large for a double", R"({"path":1e400,"arg":"b"})", "number out of range at line 1 column 13"},
      {"too large, negative", R"({"path":-1.5e309})", "number out of range at line 1 column 16"},
      {"just past the largest double", "[1.7976931348623159e308]", "number out of range at line 1 column 23"},
      {"too many integer digits", "[" + std::string(400, '9') + "]", "number out of range at line 1 column 401"},
  });
}

TEST(StartParamsDecoding, SkippedMemberErrors) {
  expect_all({
      {"value missing at the end", R"({"x":)", "EOF while parsing a value at line 1 column 5"},
      {"array open at the end", R"({"x":[)", "EOF while parsing a list at line 1 column 6"},
      {"array element then end", R"({"x":[1)", "EOF while parsing a list at line 1 column 7"},
      {"object open at the end", R"({"x":{)", "EOF while parsing an object at line 1 column 6"},
      {"object key then end", R"({"x":{"a")", "EOF while parsing an object at line 1 column 9"},
      {"object member then end", R"({"x":{"a":1)", "EOF while parsing an object at line 1 column 11"},
      {"string open at the end", R"({"x":"abc)", "EOF while parsing a string at line 1 column 9"},
      {"escape cut among hex digits", R"({"x":"\u00)", "EOF while parsing a string at line 1 column 10"},
      {"comma before bracket", R"({"x":[1,]})", "expected value at line 1 column 9"},
      {"comma before brace", R"({"x":{"a":1,}})", "key must be a string at line 1 column 13"},
      {"missing comma in array", R"({"x":[1 2]})", "expected `,` or `]` at line 1 column 9"},
      {"wrong closing bracket", R"({"x":[1}})", "expected `,` or `]` at line 1 column 8"},
      {"missing comma in object", R"({"x":{"a":1 "b":2}})", "expected `,` or `}` at line 1 column 13"},
      {"missing colon", R"({"x":{"a" 1}})", "expected `:` at line 1 column 11"},
      {"key not a string", R"({"x":{1:2}})", "key must be a string at line 1 column 7"},
      {"misspelled literal", R"({"x":[nulL]})", "expected ident at line 1 column 10"},
      {"literal cut by the end", R"({"x":tr)", "EOF while parsing a value at line 1 column 7"},
      {"unknown escape", R"({"x":"\q"})", "invalid escape at line 1 column 8"},
      {"bad hex digit", R"({"x":"\u00g0"})", "invalid escape at line 1 column 12"},
      {"control byte is not consumed", "{\"x\":\"ab\tc\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 8"},
      {"raw line feed is not consumed", "{\"x\":\"ab\nc\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 8"},
      {"minus then letter", R"({"x":-a})", "invalid number at line 1 column 7"},
      {"minus at the end", R"({"x":-)", "invalid number at line 1 column 6"},
      {"leading zero", R"({"x":01})", "invalid number at line 1 column 7"},
      {"point without digit", R"({"x":1.})", "invalid number at line 1 column 8"},
      {"point at the end", R"({"x":1.)", "invalid number at line 1 column 7"},
      {"exponent without digit", R"({"x":1e})", "invalid number at line 1 column 8"},
      {"exponent sign at the end", R"({"x":1E-)", "invalid number at line 1 column 8"},
      {"lone surrogates and bad UTF-8 pass", "{\"x\":[\"\\udc00\",\"\\ud800x\",\"\xc0\"],\"path\":\"a\",\"arg\":\"b\"}",
       StartParams{"a", "b"}},
      {"every kind of value", R"({"x":{"a":[true,false,null,-0.5e-3,0,12.25E+2,"s\"",{},[],[{}]],"b":{}},"path":"a","arg":"b"})",
       StartParams{"a", "b"}},
      {"white space everywhere", "{\"x\" : [ 1 , { \"k\" : [ ] } , \"s\" ] , \"path\":\"a\",\"arg\":\"b\"}",
       StartParams{"a", "b"}},
  });
}

}  // namespace
}  // namespace norvexa::hub::testing
