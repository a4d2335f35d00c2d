// SPDX-License-Identifier: MIT
#include "output.h"

#include <cstdio>
#include <cstdlib>

#include "account/holders.h"

namespace ctl {

// Builds one JSON object with json-glib and prepares text for terminals and documents. The
// constructor opens the object, the member functions add a name and then its value, and print() or
// print_line() closes the object and writes it, so a document is written once and last. The text
// helpers escape bytes that the output must not carry raw. Two file-level flags, which nothing
// here resets, change how print() and shown() behave for the rest of the run.
JsonDocument::JsonDocument() : builder_(json_builder_new()) {
  json_builder_begin_object(builder_.get());
}

void JsonDocument::member(const char *name, const char *text) {
  json_builder_set_member_name(builder_.get(), name);
  if (text)
    json_builder_add_string_value(builder_.get(), text);
  else
    json_builder_add_null_value(builder_.get());
}

void JsonDocument::member(const char *name, gint64 value) {
  json_builder_set_member_name(builder_.get(), name);
  json_builder_add_int_value(builder_.get(), value);
}

void JsonDocument::member_bool(const char *name, bool value) {
  json_builder_set_member_name(builder_.get(), name);
  json_builder_add_boolean_value(builder_.get(), value);
}

void JsonDocument::member_null(const char *name) {
  json_builder_set_member_name(builder_.get(), name);
  json_builder_add_null_value(builder_.get());
}

void JsonDocument::member_size(const char *name, guint32 width, guint32 height) {
  json_builder_set_member_name(builder_.get(), name);
  size(width, height);
}

// Adds a bare value, so inside an object a member name must be set first, as member_size() does.
void JsonDocument::size(guint32 width, guint32 height) {
  JsonBuilder *b = builder_.get();
  json_builder_begin_object(b);
  member("width", static_cast<gint64>(width));
  member("height", static_cast<gint64>(height));
  json_builder_end_object(b);
}

void JsonDocument::member_number_list(const char *name, const std::string &value) {
  json_builder_set_member_name(builder_.get(), name);
  number_list(value);
}

// Splits at commas and keeps empty items: "1,,x" gives [1, "", "x"], while an empty value gives an
// empty array.
void JsonDocument::number_list(const std::string &value) {
  JsonBuilder *b = builder_.get();
  json_builder_begin_array(b);
  if (!value.empty()) {
    size_t start = 0;
    for (;;) {
      const size_t comma = value.find(',', start);
      // For "10,20" the first pass takes 2 characters from 0; the second starts at 3, finds no
      // comma and passes npos on as the length, which takes the rest.
      const std::string item =
          value.substr(start, comma == std::string::npos ? comma : comma - start);
      char *end = nullptr;
      const long long number = std::strtoll(item.c_str(), &end, 10);
      // strtoll() alone would accept leading blanks and a sign; the digit test keeps " 3" and "-3"
      // as strings, and the end test does so for "3x".
      if (!item.empty() && g_ascii_isdigit(item[0]) && *end == '\0')
        json_builder_add_int_value(b, number);
      else
        json_builder_add_string_value(b, utf8_or_printable(item).c_str());
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  json_builder_end_array(b);
}

void JsonDocument::member_entry(const char *name, const resolution_entry &e) {
  json_builder_set_member_name(builder_.get(), name);
  entry(e);
}

void JsonDocument::entry(const resolution_entry &e) {
  JsonBuilder *b = builder_.get();
  // A null name marks the list's terminator, whose other fields are not read.
  if (e.name == nullptr) {
    json_builder_add_null_value(b);
    return;
  }
  json_builder_begin_object(b);
  member("name", e.name);
  member("width", static_cast<gint64>(e.width));
  member("height", static_cast<gint64>(e.height));
  member("aspect", get_aspect_name(e.flags));
  member("flags", static_cast<gint64>(e.flags));
  member_bool("hidden", e.hidden != 0);
  json_builder_end_object(b);
}

namespace {

// Closes the object that the constructor opened, so nested objects and arrays must be closed by
// now. The holders release the root, the generator and the text on return.
void write_json(JsonBuilder *builder, bool pretty) {
  json_builder_end_object(builder);
  JsonNodePtr root(json_builder_get_root(builder));
  JsonGeneratorPtr generator(json_generator_new());
  json_generator_set_pretty(generator.get(), pretty);
  json_generator_set_root(generator.get(), root.get());
  res::GChars text(json_generator_to_data(generator.get(), nullptr));
  std::printf("%s\n", text.get());
}

}  // namespace

namespace {
bool g_json_lines = false;
}  // namespace

void write_json_lines() { g_json_lines = true; }

// Indented unless write_json_lines() has been called.
void JsonDocument::print() { write_json(builder_.get(), !g_json_lines); }
void JsonDocument::print_line() { write_json(builder_.get(), false); }

std::string count_of(size_t count, const char *one, const char *many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string hex(guint32 value) {
  char text[16];
  g_snprintf(text, sizeof text, "0x%x", value);
  return text;
}

// Takes a length, so zero bytes are escaped instead of ending the text. Doubling the backslash
// keeps a literal "\x1b" in the input distinct from an escaped ESC byte.
std::string printable(const char *bytes, size_t length) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    // Without the cast, a byte such as 0xe9 would be negative where char is signed, and %02x would
    // print it as ffffffe9.
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      g_snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    }
  }
  return out;
}

std::string printable(const std::string &text) { return printable(text.data(), text.size()); }

std::string utf8_or_printable(const std::string &text) {
  // With an explicit length, validation also fails on a zero byte, so such text is escaped rather
  // than cut short later.
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  return printable(text);
}

namespace {
bool g_utf8_document = false;
}  // namespace

void write_utf8_document() { g_utf8_document = true; }

// Works character by character, so one bad byte doesn't cause the rest to be escaped. Backslashes
// pass through undoubled, which leaves parts that are already escaped unchanged.
std::string without_controls(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  const char *p = text.data();
  const char *const end = p + text.size();
  while (p < end) {
    // Returns -1 for an invalid sequence and -2 for an incomplete one. Either way just one byte is
    // escaped and decoding resumes at the next: "a", 0xff, "b" becomes a\xffb.
    const gunichar c = g_utf8_get_char_validated(p, end - p);
    const bool valid = c != static_cast<gunichar>(-1) && c != static_cast<gunichar>(-2);
    const size_t length = valid ? static_cast<size_t>(g_utf8_next_char(p) - p) : 1;
    if (valid && c != 0 && (!g_unichar_iscntrl(c) || c == '\n' || c == '\t'))
      out.append(p, length);
    else
      out += printable(p, length);
    p += length;
  }
  return out;
}

std::string shown(const std::string &text) {
  // Only a UTF-8 terminal shows UTF-8, while JSON and HTML are UTF-8 in any locale; control
  // characters are escaped in any case.
  if (!(g_utf8_document || g_get_charset(nullptr)) ||
      !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    return printable(text);
  // Stopping at the zero terminator covers the whole text, since validation has already ruled out
  // embedded zero bytes. One control character or backslash sends the entire text through
  // printable(), so escapes in the result are unambiguous.
  for (const char *p = text.c_str(); *p; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (g_unichar_iscntrl(c) || c == '\\') return printable(text);
  }
  return text;
}

std::string describe_entry(const resolution_entry &e) {
  if (e.name == nullptr) return "none";
  const char *aspect = get_aspect_name(e.flags);
  res::GChars text(g_strdup_printf("%s %ux%u %s flags %s%s", e.name, e.width, e.height,
                                   aspect ? aspect : "-", hex(e.flags).c_str(),
                                   e.hidden ? ", hidden" : ""));
  // The returned string is a copy, made before the holder frees the formatted buffer.
  return text.get();
}

std::string entry_token(const resolution_entry &e) { return e.name ? e.name : "none"; }

}  // namespace ctl
