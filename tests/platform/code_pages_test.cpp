// Text in a code page or in UTF-16LE to UTF-8 through iconv, as the .xls
// reader and FreeXL ask for it: the C library's iconv on POSIX, the
// platform's over Windows' tables on Windows (under Wine). Both must give
// the same bytes and the same errors.

#include <gtest/gtest.h>

#include <iconv.h>

#include <cerrno>
#include <string>

namespace {

struct Converted {
  std::string text;  // what was converted before it stopped
  int error = 0;     // errno where it stopped, or 0
  std::size_t left = 0;  // input bytes not converted
};

Converted Convert(const char* from, const std::string& bytes, std::size_t room = 64) {
  iconv_t cd = iconv_open("UTF-8", from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from;
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string in = bytes, out(room, '\0');
  char* inp = in.data();
  char* outp = out.data();
  std::size_t inleft = in.size(), outleft = out.size();
  Converted c;
  if (iconv(cd, &inp, &inleft, &outp, &outleft) == static_cast<std::size_t>(-1)) c.error = errno;
  iconv_close(cd);
  out.resize(out.size() - outleft);
  c.text = out;
  c.left = inleft;
  return c;
}

TEST(CodePages, TextOfTheWorkbooksCodePagesBecomesUtf8) {
  const struct {
    const char* from;
    std::string bytes, utf8;
  } cases[] = {
      {"CP1252", "Caf\xE9 \x80 5", "Café € 5"},
      {"CP1251", "\xCC\xEE\xF1\xEA\xE2\xE0", "Москва"},
      {"CP932", "\x82\xA0\x93\xFA\x96\x7B", "あ日本"},  // two bytes a character
      {"CP936", "\xD6\xD0\xCE\xC4", "中文"},
      {"UTF-16LE", std::string("R\0\xB9\x20", 4), "R₹"},
      {"UTF-16LE", std::string("\x3D\xD8\x00\xDE", 4), "😀"},  // a surrogate pair
      {"ASCII", "plain", "plain"},
  };
  for (const auto& c : cases) {
    const Converted got = Convert(c.from, c.bytes);
    EXPECT_EQ(got.error, 0) << c.from;
    EXPECT_EQ(got.text, c.utf8) << c.from;
  }
}

// Where it stops: at a byte no character starts with, at a character cut
// short at the end, and where the room for the output runs out; the text
// before is given, and the input is left at the character it stopped at.
TEST(CodePages, ConversionStopsAtTheCharacterItCannotGive) {
  const struct {
    const char* from;
    std::string bytes;
    std::size_t room;
    int error;
    std::string text;
    std::size_t left;
  } cases[] = {
      {"UTF-16LE", std::string("a\0\x00\xDC", 4), 64, EILSEQ, "a", 2},  // a lone low surrogate
      {"CP932", "a\x82", 64, EINVAL, "a", 1},
      {"UTF-16LE", std::string("a\0b", 3), 64, EINVAL, "a", 1},
      {"CP1252", "ab\xE9", 3, E2BIG, "ab", 1},
  };
  for (const auto& c : cases) {
    const Converted got = Convert(c.from, c.bytes, c.room);
    EXPECT_EQ(got.error, c.error) << c.from << " " << c.text;
    EXPECT_EQ(got.text, c.text) << c.from;
    EXPECT_EQ(got.left, c.left) << c.from;
  }
}

TEST(CodePages, ACodeItDoesNotKnowIsRefused) {
  errno = 0;
  EXPECT_EQ(iconv_open("UTF-8", "CP99999"), reinterpret_cast<iconv_t>(-1));
  EXPECT_EQ(errno, EINVAL);
}

}  // namespace
