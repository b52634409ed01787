// Sections: the table of names; ligatures; the parts of a name.
#include "documentos/pdf_glifos.h"

#include <cstdint>

#include "documentos/pdf_lexico.h"
#include "plataforma/utf8.h"

namespace extraccion {
namespace {

// Turns a glyph name into UTF-8 text using constant tables, with no state kept between calls. The
// entry point cuts the variant suffix, splits the rest at underscores and joins the texts of the
// pieces; a single piece that cannot be read makes the whole name yield nothing. Each piece is
// tried as hex digits first, then as a lone letter, then against the table of names. Code points
// from digits or from the table pass through the ligature step, so "fi", "uniFB01" and "f_i" all
// give the same two letters.
struct Glifo {
  std::string_view nombre;
  // Table values are appended without the es_escalar check that hex values get, so a new entry
  // must itself be a valid scalar value.
  char32_t punto;
};

// Common glyph names with their code points (the Adobe Glyph List's), besides the
// single letters a to z and A to Z, which stand for themselves. "nbspace" reads as a
// plain space, so a no-break space separates words like any other.
constexpr Glifo kGlifos[] = {
    {"space", 0x0020}, {"exclam", 0x0021}, {"quotedbl", 0x0022}, {"numbersign", 0x0023},
    {"dollar", 0x0024}, {"percent", 0x0025}, {"ampersand", 0x0026}, {"quotesingle", 0x0027},
    {"parenleft", 0x0028}, {"parenright", 0x0029}, {"asterisk", 0x002A}, {"plus", 0x002B},
    {"comma", 0x002C}, {"hyphen", 0x002D}, {"period", 0x002E}, {"slash", 0x002F},
    {"zero", 0x0030}, {"one", 0x0031}, {"two", 0x0032}, {"three", 0x0033}, {"four", 0x0034},
    {"five", 0x0035}, {"six", 0x0036}, {"seven", 0x0037}, {"eight", 0x0038}, {"nine", 0x0039},
    {"colon", 0x003A}, {"semicolon", 0x003B}, {"less", 0x003C}, {"equal", 0x003D},
    {"greater", 0x003E}, {"question", 0x003F}, {"at", 0x0040}, {"bracketleft", 0x005B},
    {"backslash", 0x005C}, {"bracketright", 0x005D}, {"asciicircum", 0x005E},
    {"underscore", 0x005F}, {"grave", 0x0060}, {"braceleft", 0x007B}, {"bar", 0x007C},
    {"braceright", 0x007D}, {"asciitilde", 0x007E},
    // Latin-1
    {"nbspace", 0x0020}, {"exclamdown", 0x00A1}, {"cent", 0x00A2}, {"sterling", 0x00A3},
    {"currency", 0x00A4}, {"yen", 0x00A5}, {"brokenbar", 0x00A6}, {"section", 0x00A7},
    {"dieresis", 0x00A8}, {"copyright", 0x00A9}, {"ordfeminine", 0x00AA},
    {"guillemotleft", 0x00AB}, {"logicalnot", 0x00AC}, {"registered", 0x00AE},
    {"macron", 0x00AF}, {"degree", 0x00B0}, {"plusminus", 0x00B1}, {"twosuperior", 0x00B2},
    {"threesuperior", 0x00B3}, {"acute", 0x00B4}, {"mu", 0x00B5}, {"paragraph", 0x00B6},
    {"periodcentered", 0x00B7}, {"cedilla", 0x00B8}, {"onesuperior", 0x00B9},
    {"ordmasculine", 0x00BA}, {"guillemotright", 0x00BB}, {"onequarter", 0x00BC},
    {"onehalf", 0x00BD}, {"threequarters", 0x00BE}, {"questiondown", 0x00BF},
    {"Agrave", 0x00C0}, {"Aacute", 0x00C1}, {"Acircumflex", 0x00C2}, {"Atilde", 0x00C3},
    {"Adieresis", 0x00C4}, {"Aring", 0x00C5}, {"AE", 0x00C6}, {"Ccedilla", 0x00C7},
    {"Egrave", 0x00C8}, {"Eacute", 0x00C9}, {"Ecircumflex", 0x00CA}, {"Edieresis", 0x00CB},
    {"Igrave", 0x00CC}, {"Iacute", 0x00CD}, {"Icircumflex", 0x00CE}, {"Idieresis", 0x00CF},
    {"Eth", 0x00D0}, {"Ntilde", 0x00D1}, {"Ograve", 0x00D2}, {"Oacute", 0x00D3},
    {"Ocircumflex", 0x00D4}, {"Otilde", 0x00D5}, {"Odieresis", 0x00D6}, {"multiply", 0x00D7},
    {"Oslash", 0x00D8}, {"Ugrave", 0x00D9}, {"Uacute", 0x00DA}, {"Ucircumflex", 0x00DB},
    {"Udieresis", 0x00DC}, {"Yacute", 0x00DD}, {"Thorn", 0x00DE}, {"germandbls", 0x00DF},
    {"agrave", 0x00E0}, {"aacute", 0x00E1}, {"acircumflex", 0x00E2}, {"atilde", 0x00E3},
    {"adieresis", 0x00E4}, {"aring", 0x00E5}, {"ae", 0x00E6}, {"ccedilla", 0x00E7},
    {"egrave", 0x00E8}, {"eacute", 0x00E9}, {"ecircumflex", 0x00EA}, {"edieresis", 0x00EB},
    {"igrave", 0x00EC}, {"iacute", 0x00ED}, {"icircumflex", 0x00EE}, {"idieresis", 0x00EF},
    {"eth", 0x00F0}, {"ntilde", 0x00F1}, {"ograve", 0x00F2}, {"oacute", 0x00F3},
    {"ocircumflex", 0x00F4}, {"otilde", 0x00F5}, {"odieresis", 0x00F6}, {"divide", 0x00F7},
    {"oslash", 0x00F8}, {"ugrave", 0x00F9}, {"uacute", 0x00FA}, {"ucircumflex", 0x00FB},
    {"udieresis", 0x00FC}, {"yacute", 0x00FD}, {"thorn", 0x00FE}, {"ydieresis", 0x00FF},
    // Latin Extended-A
    {"Amacron", 0x0100}, {"amacron", 0x0101}, {"Abreve", 0x0102}, {"abreve", 0x0103},
    {"Aogonek", 0x0104}, {"aogonek", 0x0105}, {"Cacute", 0x0106}, {"cacute", 0x0107},
    {"Ccaron", 0x010C}, {"ccaron", 0x010D}, {"Dcaron", 0x010E}, {"dcaron", 0x010F},
    {"Dcroat", 0x0110}, {"dcroat", 0x0111}, {"Emacron", 0x0112}, {"emacron", 0x0113},
    {"Edotaccent", 0x0116}, {"edotaccent", 0x0117}, {"Eogonek", 0x0118}, {"eogonek", 0x0119},
    {"Ecaron", 0x011A}, {"ecaron", 0x011B}, {"Gbreve", 0x011E}, {"gbreve", 0x011F},
    {"Imacron", 0x012A}, {"imacron", 0x012B}, {"Iogonek", 0x012E}, {"iogonek", 0x012F},
    {"Idotaccent", 0x0130}, {"dotlessi", 0x0131}, {"Lacute", 0x0139}, {"lacute", 0x013A},
    {"Lcaron", 0x013D}, {"lcaron", 0x013E}, {"Lslash", 0x0141}, {"lslash", 0x0142},
    {"Nacute", 0x0143}, {"nacute", 0x0144}, {"Ncaron", 0x0147}, {"ncaron", 0x0148},
    {"Omacron", 0x014C}, {"omacron", 0x014D}, {"Ohungarumlaut", 0x0150},
    {"ohungarumlaut", 0x0151}, {"OE", 0x0152}, {"oe", 0x0153}, {"Racute", 0x0154},
    {"racute", 0x0155}, {"Rcaron", 0x0158}, {"rcaron", 0x0159}, {"Sacute", 0x015A},
    {"sacute", 0x015B}, {"Scedilla", 0x015E}, {"scedilla", 0x015F}, {"Scaron", 0x0160},
    {"scaron", 0x0161}, {"Tcaron", 0x0164}, {"tcaron", 0x0165}, {"Umacron", 0x016A},
    {"umacron", 0x016B}, {"Uring", 0x016E}, {"uring", 0x016F}, {"Uhungarumlaut", 0x0170},
    {"uhungarumlaut", 0x0171}, {"Uogonek", 0x0172}, {"uogonek", 0x0173},
    {"Ydieresis", 0x0178}, {"Zacute", 0x0179}, {"zacute", 0x017A}, {"Zdotaccent", 0x017B},
    {"zdotaccent", 0x017C}, {"Zcaron", 0x017D}, {"zcaron", 0x017E}, {"longs", 0x017F},
    {"florin", 0x0192},
    // Accents, punctuation, symbols
    {"circumflex", 0x02C6}, {"caron", 0x02C7}, {"breve", 0x02D8}, {"dotaccent", 0x02D9},
    {"ring", 0x02DA}, {"ogonek", 0x02DB}, {"tilde", 0x02DC}, {"hungarumlaut", 0x02DD},
    {"pi", 0x03C0}, {"endash", 0x2013}, {"emdash", 0x2014}, {"quoteleft", 0x2018},
    {"quoteright", 0x2019}, {"quotesinglbase", 0x201A}, {"quotedblleft", 0x201C},
    {"quotedblright", 0x201D}, {"quotedblbase", 0x201E}, {"dagger", 0x2020},
    {"daggerdbl", 0x2021}, {"bullet", 0x2022}, {"ellipsis", 0x2026}, {"perthousand", 0x2030},
    {"guilsinglleft", 0x2039}, {"guilsinglright", 0x203A}, {"fraction", 0x2044},
    {"Euro", 0x20AC}, {"euro", 0x20AC}, {"trademark", 0x2122}, {"Omega", 0x2126},
    {"partialdiff", 0x2202}, {"Delta", 0x2206}, {"product", 0x220F}, {"summation", 0x2211},
    {"minus", 0x2212}, {"radical", 0x221A}, {"infinity", 0x221E}, {"integral", 0x222B},
    {"approxequal", 0x2248}, {"notequal", 0x2260}, {"lessequal", 0x2264},
    {"greaterequal", 0x2265}, {"lozenge", 0x25CA},
    // Ligatures (written out as their letters). The glyph list names only the five f
    // ones; fonts that carry the two s ligatures often call them "longst" and "st".
    {"ff", 0xFB00}, {"fi", 0xFB01}, {"fl", 0xFB02}, {"ffi", 0xFB03}, {"ffl", 0xFB04},
    {"longst", 0xFB05}, {"st", 0xFB06},
};

// The letters of U+FB00 to U+FB06: ff, fi, fl, ffi, ffl, long s t, st.
constexpr std::u32string_view kLigaduras[] = {U"ff", U"fi", U"fl", U"ffi", U"ffl", U"\u017Ft", U"st"};

// Surrogates are excluded because they are halves of a UTF-16 pair and have no UTF-8 form of their
// own. Zero passes.
bool es_escalar(std::uint32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Reads the whole of `s` as one number, or gives nothing if it is empty or holds a character that
// is not a hex digit. There is no overflow check: 32 bits hold eight digits, and parte passes four
// to six.
std::optional<std::uint32_t> hex(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : s) {
    int d = valor_hex(c);
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  return v;
}

// One part of a name (no "." and no "_" in it).
std::optional<std::string> parte(std::string_view p) {
  std::string r;
  // "uni" and groups of four hex digits; what follows the last whole group is ignored.
  if (p.size() >= 7 && p.starts_with("uni")) {
    std::size_t i = 3;
    // For "uni00540068" `i` goes 3, 7, 11 and the result is "Th". For "uni0054006" the three
    // digits left at 7 do not make a group, so the result is "T".
    for (; i + 4 <= p.size(); i += 4) {
      auto v = hex(p.substr(i, 4));
      if (!v) break;
      // A surrogate rejects the whole part, even after good groups; two groups forming a UTF-16
      // pair are not combined. Characters beyond U+FFFF are read by the "u" form below.
      if (!es_escalar(*v)) return std::nullopt;
      anadir_con_ligaduras(r, *v);
    }
    // `i` still at 3 means that no group was read and `r` is empty, so the name goes on to the
    // other forms.
    if (i > 3) return r;
  }
  // The sizes allow four to six digits after the "u": "u1F600" gives U+1F600. Names such as
  // "uring" and "uacute" also fit these sizes, but their remainder is not hex, so they reach the
  // table.
  if (p.size() >= 5 && p.size() <= 7 && p.front() == 'u') {
    if (auto v = hex(p.substr(1))) {
      // Six digits can go past U+10FFFF, as in "u110000", which yields nothing.
      if (!es_escalar(*v)) return std::nullopt;
      anadir_con_ligaduras(r, *v);
      return r;
    }
  }
  // Only ASCII letters stand for themselves. A name "1" is not accepted, since the table knows
  // that digit as "one".
  if (p.size() == 1 && ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z'))) return std::string(p);
  for (const auto& g : kGlifos) {
    // The match is exact and depends on case, which keeps "Eacute" and "eacute" apart.
    if (g.nombre == p) {
      anadir_con_ligaduras(r, g.punto);
      return r;
    }
  }
  return std::nullopt;
}

}  // namespace

// Does not validate `c`; callers in this file pass checked hex values or table entries.
void anadir_con_ligaduras(std::string& salida, char32_t c) {
  if (c >= 0xFB00 && c <= 0xFB06) {
    // The offset from U+FB00 is the index, so the order of kLigaduras must follow the code points:
    // U+FB03 takes entry 3, "ffi".
    for (char32_t l : kLigaduras[c - 0xFB00]) plataforma::anadir_utf8(salida, l);
    return;
  }
  plataforma::anadir_utf8(salida, c);
}

std::optional<std::string> resolver_glifo(std::string_view nombre) {
  // Cutting at the first dot comes before the split, so "a.sc_b" is just "a". Without a dot, find
  // gives npos and substr keeps the whole name.
  nombre = nombre.substr(0, nombre.find('.'));
  // A name that starts with a dot, such as ".notdef", is empty by now and has no text.
  if (nombre.empty()) return std::nullopt;
  std::string r;
  std::size_t desde = 0;
  for (;;) {
    std::size_t hasta = nombre.find('_', desde);
    // For "f_f_i" the pieces start at 0, 2 and 4. After a trailing underscore `desde` equals the
    // size, which substr accepts, giving an empty piece.
    auto p = parte(nombre.substr(desde, hasta == std::string_view::npos ? std::string_view::npos : hasta - desde));
    // An empty piece matches no form, so "a_" and "f__i" yield nothing, and the text gathered so
    // far is dropped.
    if (!p) return std::nullopt;
    r += *p;
    if (hasta == std::string_view::npos) return r;
    desde = hasta + 1;
  }
}

}  // namespace extraccion
