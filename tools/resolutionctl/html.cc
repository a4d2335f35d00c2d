// SPDX-License-Identifier: MIT
#include "html.h"

#include <glib.h>

#include "output.h"

namespace ctl {

std::string html_text(const std::string &text) {
  bool plain = g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
  for (const char *p = text.c_str(); plain && *p; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    plain = !g_unichar_iscntrl(c) && !(c >= 0xfdd0 && c <= 0xfdef) && (c & 0xfffe) != 0xfffe;
  }
  if (plain && text.find('\0') != std::string::npos) plain = false;
  const std::string shown = plain ? text : printable(text);
  std::string out;
  out.reserve(shown.size());
  for (const char c : shown) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string html_name(const std::string &name, bool *cut) {
  const char *text = name.c_str();
  const bool utf8 = g_utf8_validate(text, static_cast<gssize>(name.size()), nullptr);
  const gssize bytes = static_cast<gssize>(name.size());
  const size_t length = utf8 ? static_cast<size_t>(g_utf8_strlen(text, bytes)) : name.size();
  if (length <= kLongestName) return html_text(name);
  if (cut) *cut = true;
  const size_t kept =
      utf8 ? static_cast<size_t>(g_utf8_offset_to_pointer(text, kLongestName) - text) : kLongestName;
  return html_text(name.substr(0, kept)) + "\u2026";
}

}  // namespace ctl
