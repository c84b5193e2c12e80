// The PC character set (code page 437) and Unicode. Cells hold the byte; translation happens
// only where text meets the terminal or a text file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace penwick {

// The Unicode code point of every byte, 0x01-0x1F and 0x7F as their glyphs; 0x00 as a blank.
char32_t Cp437ToUnicode(uint8_t byte);
// The byte for a code point, or -1 when code page 437 has none. Code points below 0x80 map to
// themselves (control codes included), the glyphs of 0x01-0x1F and 0x7F to their bytes.
int UnicodeToCp437(char32_t codePoint);
// A plain ASCII stand-in for terminals that cannot show the glyph; a symbol gets none that
// reads as a letter or digit ('#' for the shades and blocks, '?' for a fraction).
char Cp437ToAscii(uint8_t byte);
// The nearest code page 437 characters for a code point the table lacks, by the C library's
// transliteration (iconv to CP437//TRANSLIT) under the C.UTF-8 locale, so that the result is the
// same whatever the user's locale; empty when there is none. Only printable bytes come back.
std::string NearestCp437(char32_t codePoint);

// Text conversion for text files and the terminal.
std::string Cp437ToUtf8(std::string_view text);
// Valid UTF-8 sequences become their byte, else their nearest characters ('?' without any); a
// byte that does not start a valid sequence is taken as a code page 437 byte as it stands.
std::string Utf8ToCp437(std::string_view text);
// Decodes one UTF-8 sequence at the start of text: the code point and its length, or length 0
// when the bytes are not valid UTF-8, or -1 when more bytes are needed.
int DecodeUtf8(std::string_view text, char32_t& codePoint);
void AppendUtf8(std::string& out, char32_t codePoint);

// How text files (and their names) are encoded: as the locale says (UTF-8 locales get UTF-8,
// others the screen's own bytes), or forced one way (a session's textCharset).
enum class TextCharset { FromLocale, Utf8, Cp437 };
bool TextFilesAreUtf8(TextCharset charset);

}  // namespace penwick
