// The texts the service host writes: the debug form of its errors, with the quoting and
// kind names it relies on, and the encodings of the texts it exchanges with the control manager.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>

#include "service/windows/error_kind.hpp"
#include "service/windows/quoted_text.hpp"
#include "service/windows/service_error.hpp"
#include "service/windows/service_name.hpp"
#include "service/windows/text_encoding.hpp"

namespace norvexa::service {
namespace {

struct QuotingCase {
  std::string text;
  std::string quoted;
};

TEST(QuotedText, EscapesWhatDoesNotPrintAndKeepsWhatDoes) {
  const QuotingCase cases[] = {
      {"", R"("")"},
      {"Access is denied.", R"("Access is denied.")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(C:\Windows\)", R"("C:\\Windows\\")"},
      {std::string("a\0b", 3), R"("a\0b")"},
      {"tab\tcr\rlf\n", R"("tab\tcr\rlf\n")"},
      {"it's", R"("it's")"},
      {"\x1b[0m", R"("\u{1b}[0m")"},
      {"\x7f", R"("\u{7f}")"},
      {"\u0085", R"("\u{85}")"},            // a C1 control
      {"no\u00a0break", R"("no\u{a0}break")"},
      {"zero\u200bwidth", R"("zero\u{200b}width")"},
      {"\u2028", R"("\u{2028}")"},
      {"\ufeff", R"("\u{feff}")"},
      {"\ue000", R"("\u{e000}")"},          // private use
      {"\U0010fffd", R"("\u{10fffd}")"},
      {"\xef\xbf\xbe", R"("\u{fffe}")"},    // a noncharacter
      {"café naïve", "\"café naïve\""},
      {"Отказано в доступе.", "\"Отказано в доступе.\""},
      {"アクセスが拒否されました。", "\"アクセスが拒否されました。\""},
      {"\U0001F600", "\"\U0001F600\""},
      {"bad \xff byte", "\"bad \ufffd byte\""},
      {"\xc0\xaf", "\"\ufffd\ufffd\""},      // an overlong form is not a slash
      {"\xed\xa0\x80", "\"\ufffd\ufffd\ufffd\""},  // an encoded surrogate is not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(quoted_text(c.text), c.quoted) << c.quoted;
}

TEST(ErrorKind, NamesTheClassOfEachCode) {
  const std::pair<std::int32_t, std::string_view> cases[] = {
      {1063, "Uncategorized"},   {1056, "Uncategorized"},  {13, "Uncategorized"},      {1060, "Uncategorized"},
      {5, "PermissionDenied"},   {87, "InvalidInput"},      {8, "OutOfMemory"},         {14, "OutOfMemory"},
      {2, "NotFound"},           {3, "NotFound"},           {183, "AlreadyExists"},     {120, "Unsupported"},
      {10048, "AddrInUse"},      {10061, "ConnectionRefused"}, {0, "Uncategorized"},  {-1, "Uncategorized"},
      {424242, "Uncategorized"},
  };
  for (const auto& [code, kind] : cases) EXPECT_EQ(error_kind_name(code), kind) << code;
}

TEST(ServiceErrorDebugForm, IsTheVariantAroundTheSystemErrorForm) {
  const std::pair<ServiceError, std::string> cases[] = {
      {Winapi{1063},
       R"~(Winapi(Os { code: 1063, kind: Uncategorized, message: "The service process could not connect to the service controller." }))~"},
      {Winapi{1056}, R"~(Winapi(Os { code: 1056, kind: Uncategorized, message: "An instance of the service is already running." }))~"},
      {Winapi{13}, R"~(Winapi(Os { code: 13, kind: Uncategorized, message: "The data is invalid." }))~"},
      {Winapi{5}, R"~(Winapi(Os { code: 5, kind: PermissionDenied, message: "Access is denied." }))~"},
      {Winapi{87}, R"~(Winapi(Os { code: 87, kind: InvalidInput, message: "The parameter is incorrect." }))~"},
      {Winapi{424242},
       R"~(Winapi(Os { code: 424242, kind: Uncategorized, message: "OS Error 424242 (FormatMessageW() returned error 317)" }))~"},
      {Winapi{-2147024891},
       R"~(Winapi(Os { code: -2147024891, kind: Uncategorized, message: "OS Error -2147024891 (FormatMessageW() returned error 317)" }))~"},
      {ArgumentHasNulByte{"service name"}, R"~(ArgumentHasNulByte("service name"))~"},
      {ArgumentHasNulByte{"a \"label\""}, R"~(ArgumentHasNulByte("a \"label\""))~"},
  };
  for (const auto& [error, form] : cases) EXPECT_EQ(debug_form(error), form);
}

TEST(EncodeForManager, EncodesAsUtf16AndRefusesANul) {
  const auto name = encode_for_manager(service_name, service_name_label);
  ASSERT_TRUE(std::holds_alternative<std::u16string>(name));
  EXPECT_EQ(std::get<std::u16string>(name), u"NorvexaHelperService");
  EXPECT_EQ(std::get<std::u16string>(name).size(), 20u);

  EXPECT_EQ(std::get<std::u16string>(encode_for_manager("é\U0001F600", "x")), u"é\U0001F600");

  const auto refused = encode_for_manager(std::string_view("Norvexa\0Helper", 14), service_name_label);
  ASSERT_TRUE(std::holds_alternative<ServiceError>(refused));
  EXPECT_EQ(debug_form(std::get<ServiceError>(refused)), R"~(ArgumentHasNulByte("service name"))~");
}

TEST(Utf8FromUtf16, KeepsEveryCodeUnitIncludingUnpairedSurrogates) {
  const std::pair<std::u16string, std::string> cases[] = {
      {u"", ""},
      {u"NorvexaHelperService", "NorvexaHelperService"},
      {u"é€", "é€"},
      {u"\U0001F600", "\U0001F600"},
      {std::u16string{0xD800, u'x'}, "\xed\xa0\x80x"},  // lone high surrogate
      {std::u16string{u'x', 0xDC00}, "x\xed\xb0\x80"},  // lone low surrogate
      {std::u16string{0xDC00, 0xD800}, "\xed\xb0\x80\xed\xa0\x80"},  // reversed pair stays two units
  };
  for (const auto& [wide, utf8] : cases) EXPECT_EQ(utf8_from_utf16(wide.c_str()), utf8) << utf8;
}

}  // namespace
}  // namespace norvexa::service
