// Every documented example of a start request body, accepted or refused, with its exact
// message, line and column.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "start_request/decode_outcome.hpp"

namespace norvexa::hub::testing {
namespace {

using namespace std::string_literals;

StartParams accepted(std::string path, std::string arg) { return {std::move(path), std::move(arg)}; }

TEST(StartParamsDecoding, DocumentedExamples) {
  const std::vector<DecodeCase> cases = {
      {"windows path with escaped backslashes", R"({"path":"C:\\Tools\\app.exe","arg":"--x"})",
       accepted(R"(C:\Tools\app.exe)", "--x")},
      {"array form", R"(["a","b"])", accepted("a", "b")},
      {"array form with spaces", R"([ "a" , "b" ])", accepted("a", "b")},
      {"unknown member ignored", R"({"path":"a","arg":"b","x":[1,{"y":null}]})", accepted("a", "b")},
      {"unknown number too large for a double", R"({"path":"a","arg":"b","x":1e400})", accepted("a", "b")},
      {"unknown string with invalid UTF-8", "{\"path\":\"a\",\"arg\":\"b\",\"x\":\"\xff\"}", accepted("a", "b")},
      {"empty body", "", "EOF while parsing a value at line 1 column 0"},
      {"three spaces", "   ", "EOF while parsing a value at line 1 column 3"},
      {"empty object", "{}", "missing field `path` at line 1 column 2"},
      {"no arg", R"({"path":"a"})", "missing field `arg` at line 1 column 12"},
      {"keys are case-sensitive", R"({"Path":"a","arg":"b"})", "missing field `path` at line 1 column 22"},
      {"duplicate path", R"({"path":"a","path":"b"})", "duplicate field `path` at line 1 column 18"},
      {"duplicate path, space before colon", R"({"path":"a","path" :"b"})",
       "duplicate field `path` at line 1 column 19"},
      {"empty array", "[]", "invalid length 0, expected struct StartParams with 2 elements at line 1 column 2"},
      {"one element", R"(["a"])", "invalid length 1, expected struct StartParams with 2 elements at line 1 column 5"},
      {"three elements", R"(["a","b","c"])", "trailing characters at line 1 column 10"},
      {"array trailing comma", R"(["a","b",])", "trailing comma at line 1 column 10"},
      {"integer path", R"({"path":1,"arg":"b"})", "invalid type: integer `1`, expected a string at line 1 column 9"},
      {"null path", R"({"path":null,"arg":"b"})", "invalid type: null, expected a string at line 1 column 12"},
      {"map arg", R"({"path":"a","arg":{}})", "invalid type: map, expected a string at line 1 column 18"},
      {"negative zero path", R"({"path":-0,"arg":"b"})",
       "invalid type: floating point `-0.0`, expected a string at line 1 column 10"},
      {"top-level null", "null", "invalid type: null, expected struct StartParams at line 1 column 4"},
      {"top-level integer", "42", "invalid type: integer `42`, expected struct StartParams at line 1 column 2"},
      {"top-level string", R"("x")", R"(invalid type: string "x", expected struct StartParams at line 1 column 3)"},
      {"object trailing comma", R"({"path":"a","arg":"b",})", "trailing comma at line 1 column 23"},
      {"text after the record", R"({"path":"a","arg":"b"} x)", "trailing characters at line 1 column 24"},
      {"second object after the record", R"({"path":"a","arg":"b"}{})", "trailing characters at line 1 column 23"},
      {"CR LF after the record", "{\"path\":\"a\",\"arg\":\"b\"}\r\n", accepted("a", "b")},
      {"no comma between members", R"({"path":"a" "arg":"b"})", "expected `,` or `}` at line 1 column 13"},
      {"no colon", R"({"path" "a"})", "expected `:` at line 1 column 9"},
      {"numeric key", "{1:2}", "key must be a string at line 1 column 2"},
      {"byte order mark", "\xef\xbb\xbf{\"path\":\"a\",\"arg\":\"b\"}", "expected value at line 1 column 1"},
      {"error on the second line", "{\n  \"path\": 5,\n  \"arg\": \"x\"\n}",
       "invalid type: integer `5`, expected a string at line 2 column 11"},
      {"raw line feed in a string", "{\"path\":\"a\nb\",\"arg\":\"c\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"surrogate pair and NUL escapes", R"({"path":"\ud83d\ude00","arg":"\u0000"})",
       accepted("\xf0\x9f\x98\x80", "\0"s)},
      {"lone trailing surrogate", R"({"path":"\udc00","arg":"b"})",
       "lone leading surrogate in hex escape at line 1 column 15"},
      {"high surrogate without escape", R"({"path":"\ud800x","arg":"b"})",
       "unexpected end of hex escape at line 1 column 16"},
      {"bad hex digit", R"({"path":"\u12G4","arg":"b"})", "invalid escape at line 1 column 15"},
      {"invalid UTF-8 in path", "{\"path\":\"\xff\",\"arg\":\"b\"}", "invalid unicode code point at line 1 column 11"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_decodes_to(c.body, c.expected);
  }
}

}  // namespace
}  // namespace norvexa::hub::testing
