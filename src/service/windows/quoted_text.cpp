#include "service/windows/quoted_text.hpp"

#include <array>
#include <cstdio>

#include "service/windows/text_encoding.hpp"

namespace norvexa::service {
namespace {

struct Range {
  char32_t first;
  char32_t last;
};

// Code points that do not print: controls, format characters, separators other than the
// space, private use, and the wholly unassigned planes. Assigned-but-unlisted oddities
// print as themselves; an error message is read by people, not parsed.
constexpr std::array non_printable{
    Range{0x0000, 0x001F},   Range{0x007F, 0x009F},   Range{0x00A0, 0x00A0},   Range{0x00AD, 0x00AD},
    Range{0x0600, 0x0605},   Range{0x061C, 0x061C},   Range{0x06DD, 0x06DD},   Range{0x070F, 0x070F},
    Range{0x0890, 0x0891},   Range{0x08E2, 0x08E2},   Range{0x1680, 0x1680},   Range{0x180E, 0x180E},
    Range{0x2000, 0x200F},   Range{0x2028, 0x202F},   Range{0x205F, 0x2064},   Range{0x2066, 0x206F},
    Range{0x3000, 0x3000},   Range{0xD800, 0xF8FF},   Range{0xFDD0, 0xFDEF},   Range{0xFEFF, 0xFEFF},
    Range{0xFFF9, 0xFFFB},   Range{0x110BD, 0x110BD}, Range{0x110CD, 0x110CD}, Range{0x13430, 0x1343F},
    Range{0x1BCA0, 0x1BCA3}, Range{0x1D173, 0x1D17A}, Range{0x323B0, 0xDFFFF}, Range{0xE0000, 0xE00FF},
    Range{0xE01F0, 0x10FFFF},
};

void append_escaped(std::string& out, char32_t c) {
  switch (c) {
    case U'"': out += "\\\""; return;
    case U'\\': out += "\\\\"; return;
    case U'\0': out += "\\0"; return;
    case U'\t': out += "\\t"; return;
    case U'\r': out += "\\r"; return;
    case U'\n': out += "\\n"; return;
    default: break;
  }
  if (is_printable(c)) {
    append_utf8(out, c);
    return;
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned>(c));
  out += hex;
}

}  // namespace

bool is_printable(char32_t c) {
  // Noncharacters: the last two code points of every plane.
  if ((c & 0xFFFE) == 0xFFFE) return false;
  for (const auto& range : non_printable) {
    if (c >= range.first && c <= range.last) return false;
  }
  return true;
}

std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) append_escaped(out, take_utf8_scalar(text));
  out += '"';
  return out;
}

}  // namespace norvexa::service
