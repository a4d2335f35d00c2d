// SPDX-License-Identifier: MIT
// The configuration files' reader: a plain text is read in place, anything else goes to GLib
// whole, and either way every answer (value, error domain, code and message) is GLib's own.
// fuzz_key_file checks the same on arbitrary bytes; these are the cases that mark the edge of
// the plain texts.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/config_file.h"
#include "common/glib_util.h"

namespace {

struct TextCase {
  const char *name;
  std::string text;
  // False does not mean that the text is refused: GLib loads GroupTwice, for instance, and its
  // reads are still compared.
  bool plain;  // read in place; otherwise handed to GLib
};

// gtest finds this by argument-dependent lookup and prints the case's name; without it a failure
// would dump the struct's raw bytes.
void PrintTo(const TextCase &c, std::ostream *os) { *os << c.name; }

// NulByte passes its length, 10, to the string constructor, because a bare literal would end at
// the NUL: four characters of group line, three of K=1, the NUL, the x and the line feed.
const TextCase kTexts[] = {
    {"ExampleDevice", "# comment\n\n[ResolutionSet]\nIndexingMode=Set\nNumberOfResolutionSets=3\n"
                      "MultiCaptureModesSupported=true\n[ResolutionSet1]\nName=Set one\n"
                      "HiddenResolutions=\nResolutions=1920x1080,1280x720;640x480\n",
     true},
    {"NoFinalLineFeed", "[Imaging]\nNumberOfImageSources=2", true},
    {"ValueWithEqualsSigns", "[A]\nK=a=b\n", true},
    {"NumbersAndBooleans",
     "[A]\nI=-123456789\nJ=+5\nK=1234567890\nL=007\nM=x\nN=\nB=true\nC=0\nD=True\nE=1\n", true},
    {"Empty", "", false},
    {"CommentsOnly", "# nothing\n", false},
    {"KeyBeforeGroup", "K=1\n[A]\n", false},
    {"GroupTwice", "[A]\nK=1\n[B]\nK=2\n[A]\nL=3\n", false},
    {"KeyTwice", "[A]\nK=1\nK=2\n", false},
    {"BlanksAroundEquals", "[A]\nK = 1\n", false},
    {"BlankBeforeValue", "[A]\nK= 1\n", false},
    {"BlankAfterValue", "[A]\nK=1 \n", false},
    {"LeadingBlank", "[A]\n K=1\n", false},
    {"BlankAfterGroup", "[A] \nK=1\n", false},
    {"CarriageReturns", "[A]\r\nK=1\r\n", false},
    {"Tab", "[A]\nK=1\t2\n", false},
    {"Utf8", "[A]\nK=\xc3\xa9\n", false},
    {"NotUtf8", "[A]\nK=\xff\n", false},
    {"NulByte", std::string("[A]\nK=1\0x\n", 10), false},
    {"Escapes", "[A]\nK=a\\sb\n", false},
    {"Encoding", "[A]\nEncoding=latin1\n", false},
    {"LocaleKey", "[A]\nName[de]=x\n", false},
    {"BracketsInGroup", "[A[B]]\nK=1\n", false},
    {"EmptyGroupName", "[]\nK=1\n", false},
    {"EmptyKey", "[A]\n=1\n", false},
    {"NotAPair", "[A]\nK\n", false},
};

// GLib's answer to one read: the value as text and the error.
struct Answer {
  std::string value;
  std::string error;  // "domain code message", empty without one
  // Errors compare as text, so a different wording of the message is enough to fail a case.
  bool operator==(const Answer &other) const {
    return value == other.value && error == other.error;
  }
};
std::ostream &operator<<(std::ostream &os, const Answer &a) {
  return os << "value '" << a.value << "', error '" << a.error << "'";
}
// The domain is a GQuark, a number handed out at run time, so its name is used to keep failures
// readable. A null error gives an empty text, which a real one cannot, as it has at least the
// spaces and the code.
Answer answer(const std::string &value, const GError *error) {
  if (error == nullptr) return {value, ""};
  return {value, std::string(g_quark_to_string(error->domain)) + " " +
                     std::to_string(error->code) + " " + error->message};
}

// Every kind of read the library makes, of one group and key.
std::vector<Answer> ours_of(res::ConfigFile &file, const char *group, const char *key) {
  std::vector<Answer> answers;
  // Separate holders, because GLib wants the error slot to be null when a call begins.
  res::Error e1, e2, e3;
  // GChars owns the returned string. A null is shown as "(null)", so that a failed read differs
  // from an empty value.
  res::GChars text(file.string(group, key, e1.out()));
  answers.push_back(answer(text ? text.get() : "(null)", *e1.out()));
  answers.push_back(answer(std::to_string(file.integer(group, key, e2.out())), *e2.out()));
  answers.push_back(answer(file.boolean(group, key, e3.out()) ? "1" : "0", *e3.out()));
  answers.push_back({file.has_key(group, key) ? "1" : "0", ""});
  return answers;
}
std::vector<Answer> glib_of(GKeyFile *file, const char *group, const char *key) {
  // The same reads in the same order as ours_of, since the two vectors are compared element by
  // element.
  std::vector<Answer> answers;
  res::Error e1, e2, e3;
  res::GChars text(g_key_file_get_string(file, group, key, e1.out()));
  answers.push_back(answer(text ? text.get() : "(null)", *e1.out()));
  answers.push_back(
      answer(std::to_string(g_key_file_get_integer(file, group, key, e2.out())), *e2.out()));
  answers.push_back(answer(g_key_file_get_boolean(file, group, key, e3.out()) ? "1" : "0",
                           *e3.out()));
  answers.push_back({g_key_file_has_key(file, group, key, nullptr) ? "1" : "0", ""});
  return answers;
}

class ConfigFileText : public ::testing::TestWithParam<TextCase> {};

// GLib loads the same bytes and its replies are the expected values, so the table holds no
// expected reads.
TEST_P(ConfigFileText, AnswersAsGlibDoes) {
  const TextCase &c = GetParam();
  res::ConfigFile ours;
  res::Error our_error, glib_error;
  // The size goes along because a text may hold a NUL byte.
  const bool loaded = ours.load_text(c.text.data(), c.text.size(), our_error.out());
  res::KeyFile glib = res::make_key_file();
  const bool glib_loaded = g_key_file_load_from_data(glib.get(), c.text.data(), c.text.size(),
                                                     G_KEY_FILE_NONE, glib_error.out()) != FALSE;
  ASSERT_EQ(loaded, glib_loaded);
  EXPECT_EQ(answer("", *our_error.out()), answer("", *glib_error.out()));
  // Checked ahead of the return, so that a text GLib refuses, such as KeyBeforeGroup, has its
  // plain flag tested too.
  EXPECT_EQ(ours.plain(), c.plain);
  if (!loaded) return;

  // No text has a group or key called Missing, so the not-found answers are compared too. For
  // BlankAfterValue the pairs read are Missing/Missing, A/Missing and A/K.
  std::vector<std::string> groups = {"Missing"};
  char **names = g_key_file_get_groups(glib.get(), nullptr);
  for (char **g = names; *g != nullptr; ++g) groups.push_back(*g);
  g_strfreev(names);
  for (const std::string &group : groups) {
    EXPECT_EQ(ours.has_group(group.c_str()), g_key_file_has_group(glib.get(), group.c_str()) != 0)
        << group;
    std::vector<std::string> keys = {"Missing"};
    // GLib returns null for the group Missing, hence the null test in the loop; g_strfreev accepts
    // null.
    char **key_names = g_key_file_get_keys(glib.get(), group.c_str(), nullptr, nullptr);
    for (char **k = key_names; k != nullptr && *k != nullptr; ++k) keys.push_back(*k);
    g_strfreev(key_names);
    for (const std::string &key : keys)
      EXPECT_EQ(ours_of(ours, group.c_str(), key.c_str()),
                glib_of(glib.get(), group.c_str(), key.c_str()))
          << group << " " << key;
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, ConfigFileText, ::testing::ValuesIn(kTexts),
                         [](const ::testing::TestParamInfo<TextCase> &info) {
                           // gtest allows only letters, digits and underscores here, and the names
                           // must be unique within the suite.
                           return std::string(info.param.name);
                         });

}  // namespace
