/*
 * Translates between code page 437 bytes, Unicode code points, UTF-8 text and plain ASCII. One
 * 256-entry table carries bytes to code points, and a map built from it on first use carries them
 * back. UTF-8 input is decoded a sequence at a time and looked up in the map; a code point the map
 * lacks goes on to the C library's transliteration. That last step keeps its conversion state per
 * thread, while the tables do not change once built.
 */
#include "host/cp437.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <array>
#include <string>
#include <unordered_map>

namespace penwick {

namespace {

constexpr std::array<char16_t, 256> kTable = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640,
    0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193,
    0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026,
    0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033,
    0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040,
    0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D,
    0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A,
    0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074,
    0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC,
    0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4,
    0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF,
    0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C,
    0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584,
    0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398,
    0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7,
    0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The first call builds the map, and the language lets only one thread run the initializer. It is
// never freed, so it stays usable while other static objects are destroyed.
const std::unordered_map<char32_t, uint8_t>& Reverse() {
  static const auto* map = [] {
    auto* m = new std::unordered_map<char32_t, uint8_t>;
    // Byte 0 is left out because its entry is U+0020, which belongs to byte 0x20.
    for (int b = 255; b >= 1; --b) (*m)[kTable[b]] = static_cast<uint8_t>(b);
    return m;
  }();
  return *map;
}

// ASCII stand-ins for bytes 0x80-0xFF where no ASCII letter is close.
char AsciiFor(uint8_t b) {
  // Indexed by byte minus 0x80, so callers pass 0x80 and up: 0xE1 is the second character of the
  // last row, 'B'. The escaped question mark keeps a trigraph from forming.
  static const char kHigh[129] =
      "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"   // 0x80-0x9F
      "aiounNao?--?\?!<>###|++++++|+++++"  // 0xA0-0xBF
      "++++-++++++++=+++++++++++++#####"   // 0xC0-0xDF
      "aBGpSsutFOOd8fen=+><()/~o..vn2# ";  // 0xE0-0xFF
  return kHigh[b - 0x80];
}

// One conversion state and the fixed locale, per thread (the import reads on several).
class Transliteration {
 public:
  Transliteration() {
    locale_ = newlocale(LC_ALL_MASK, "C.UTF-8", nullptr);
    // convert_ still holds kNoConversion here, so Of answers empty for every code point.
    if (locale_ == nullptr) return;
    // The rules are the locale's: open and convert under it.
    const locale_t old = uselocale(locale_);
    convert_ = iconv_open("CP437//TRANSLIT", "UTF-8");
    uselocale(old);
  }
  ~Transliteration() {
    if (convert_ != kNoConversion) iconv_close(convert_);
    if (locale_ != nullptr) freelocale(locale_);
  }
  Transliteration(const Transliteration&) = delete;
  Transliteration& operator=(const Transliteration&) = delete;

  std::string Of(char32_t codePoint) {
    if (convert_ == kNoConversion) return {};
    std::string in;
    AppendUtf8(in, codePoint);
    char out[32];
    char* from = in.data();
    char* to = out;
    size_t fromLeft = in.size(), toLeft = sizeof out;
    const locale_t old = uselocale(locale_);
    // Back to the initial state, so that nothing an earlier failed call left behind reaches this
    // one.
    iconv(convert_, nullptr, nullptr, nullptr, nullptr);
    const size_t done = iconv(convert_, &from, &fromLeft, &to, &toLeft);
    uselocale(old);
    // iconv returns a count of inexact conversions, which are welcome here; only -1 is a failure,
    // such as output that needs more than 32 bytes.
    if (done == static_cast<size_t>(-1) || fromLeft != 0) return {};
    std::string result(out, static_cast<size_t>(to - out));
    // A lone '?' is what the library writes when it knows no transliteration.
    if (result.empty() || result == "?") return {};
    for (unsigned char b : result)
      if (b < 0x20 || b == 0x7F) return {};
    return result;
  }

 private:
  // What iconv_open returns on failure, so a failed open and one never tried look alike. It is
  // const, not constexpr, as a constant expression admits no reinterpret_cast.
  static inline const iconv_t kNoConversion = reinterpret_cast<iconv_t>(-1);
  locale_t locale_ = nullptr;
  iconv_t convert_ = kNoConversion;
};

}  // namespace

std::string NearestCp437(char32_t codePoint) {
  // An iconv descriptor must not be used by two threads at once, so each thread opens its own on
  // its first call and keeps it.
  thread_local Transliteration transliteration;
  return transliteration.Of(codePoint);
}

char32_t Cp437ToUnicode(uint8_t byte) { return kTable[byte]; }

int UnicodeToCp437(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  auto it = Reverse().find(cp);
  return it == Reverse().end() ? -1 : it->second;
}

char Cp437ToAscii(uint8_t byte) {
  if (byte >= 0x20 && byte < 0x7F) return static_cast<char>(byte);
  if (byte >= 0x80) return AsciiFor(byte);
  static const char kLow[33] = " @@vd+*o.oo??+++><|!PS_|^v><L-^v";
  return byte == 0x7F ? '^' : kLow[byte];
}

// The lead byte's high bits tell the length and each later byte carries six bits: U+00E9 becomes
// C3 A9, U+2588 becomes E2 96 88.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

int DecodeUtf8(std::string_view s, char32_t& cp) {
  if (s.empty()) return -1;
  // C0 and C1 could only begin overlong forms and F5 and up would pass U+10FFFF, so they get 0
  // below, as stray continuation bytes do.
  auto b0 = static_cast<unsigned char>(s[0]);
  int len;
  char32_t min;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  for (int i = 1; i < len; ++i) {
    // More bytes are asked for only while those present fit: E2 96 at the end gives -1, E2 41
    // gives 0.
    if (i >= static_cast<int>(s.size())) return -1;
    auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are refused: E0 80 80 decodes to 0, below
  // its min of 0x800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char b : text) {
    // In a text file the control bytes keep their meaning; only the screen shows them as glyphs.
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      AppendUtf8(out, kTable[b]);
    }
  }
  return out;
}

// Not an exact inverse of Cp437ToUtf8: U+263A comes in as byte 0x01, which goes out again as the
// control code.
std::string Utf8ToCp437(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp;
    int len = DecodeUtf8(text.substr(i), cp);
    if (len <= 0) {
      // Moving on by one byte only lets valid text right after a bad byte still be decoded.
      out += text[i];
      ++i;
      continue;
    }
    if (int b = UnicodeToCp437(cp); b >= 0) {
      out += static_cast<char>(b);
    } else {
      std::string nearest = NearestCp437(cp);
      out += nearest.empty() ? "?" : nearest;
    }
    i += len;
  }
  return out;
}

bool TextFilesAreUtf8(TextCharset charset) {
  if (charset != TextCharset::FromLocale) return charset == TextCharset::Utf8;
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr) return false;
  std::string name;
  // Upper-cased by hand, apart from any locale's rules: "utf-8" and "UTF_8" both become "UTF8".
  for (const char* c = codeset; *c; ++c)
    if (*c != '-' && *c != '_') name += static_cast<char>(*c >= 'a' && *c <= 'z' ? *c - 32 : *c);
  return name == "UTF8";
}

}  // namespace penwick
