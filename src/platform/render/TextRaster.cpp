/*
 * Turns coloured text into textures and measures it without drawing. ParseColorMarkup splits a
 * string into runs of one colour, touching no shared state. RasterizeText looks the runs and style
 * up in a cache and, on a miss, opens the font, lets DoLayout break the runs into lines of placed
 * pieces and has Compose draw those into a new texture. MeasureText takes the same font and layout
 * steps and stops before drawing, so both agree on the size. One mutex covers the open fonts and
 * the texture cache; helpers that reach either expect their caller to hold it.
 */
#include "platform/render/TextRaster.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/engine/Log.h"
#include "platform/render/PixelBlend.h"

namespace eng {

// ---- colour markup ----------------------------------------------------------------------

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads "<color=#rrggbb>" or "<color=#rrggbbaa>" at text[pos]; the length of the tag, or 0.
size_t ReadOpenTag(const std::string& text, size_t pos, Color& out) {
  static constexpr char kPrefix[] = "<color=#";
  constexpr size_t kPrefixLen = sizeof(kPrefix) - 1;
  if (text.compare(pos, kPrefixLen, kPrefix) != 0) return 0;
  size_t p = pos + kPrefixLen;
  size_t digits = 0;
  while (p + digits < text.size() && HexDigit(text[p + digits]) >= 0) ++digits;
  // The closing '>' must follow the sixth or eighth digit directly, so seven digits, or text that
  // ends after the digits, is no tag.
  if ((digits != 6 && digits != 8) || p + digits >= text.size() || text[p + digits] != '>') return 0;
  // Two hex digits make one channel: "ff8000" gives 255/255 = 1, 128/255 = about 0.502 and 0.
  auto byteAt = [&](size_t i) { return (HexDigit(text[p + i]) * 16 + HexDigit(text[p + i + 1])) / 255.f; };
  out = Color(byteAt(0), byteAt(2), byteAt(4), digits == 8 ? byteAt(6) : 1.f);
  // Prefix, digits and '>' together: 8 + 6 + 1 = 15 for the short form, 17 with alpha. The caller
  // skips this many characters.
  return kPrefixLen + digits + 1;
}

constexpr char kCloseTag[] = "</color>";
constexpr size_t kCloseTagLen = sizeof(kCloseTag) - 1;

// Joins a piece to the run before it when the colours match, so a tag that changes nothing does
// not split the text. Empty pieces leave no run behind.
void Append(std::vector<TextRun>& runs, const std::string& piece, Color c) {
  if (piece.empty()) return;
  if (!runs.empty() && runs.back().color == c)
    runs.back().text += piece;
  else
    runs.push_back({piece, c});
}

}  // namespace

// Gathers plain characters in `pending` and hands them over at each tag. The stack holds the
// colours of the open tags, so a closing tag brings back the colour outside it, or `base` when the
// stack runs empty.
std::vector<TextRun> ParseColorMarkup(const std::string& text, Color base) {
  std::vector<TextRun> runs;
  std::vector<Color> stack;
  std::string pending;
  auto current = [&] { return stack.empty() ? base : stack.back(); };
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '<') {
      Color c;
      if (size_t n = ReadOpenTag(text, i, c)) {
        // The gathered text must go out before the push, while current() is still the colour it
        // was written under. The closing branch keeps the same order around its pop.
        Append(runs, pending, current());
        pending.clear();
        stack.push_back(c);
        i += n;
        continue;
      }
      // A closing tag with nothing open is not markup: it stays as text.
      if (!stack.empty() && text.compare(i, kCloseTagLen, kCloseTag) == 0) {
        Append(runs, pending, current());
        pending.clear();
        stack.pop_back();
        i += kCloseTagLen;
        continue;
      }
    }
    pending += text[i++];
  }
  // An unclosed tag colours the rest of the text.
  Append(runs, pending, current());
  return runs;
}

// ---- fonts and layout -------------------------------------------------------------------

namespace {

constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu/";
constexpr size_t kTextCacheSize = 128;

// Held for the whole of RasterizeText and MeasureText, since both may open a font.
std::mutex g_mutex;

// Open fonts for the whole run, closed at exit so that leak checks see a clean process.
struct FontCache {
  std::map<std::pair<int, bool>, TTF_Font*> fonts;
  bool opened = false;
  // Fonts are closed before the library shuts down. TTF_Quit runs only if GetFont itself started
  // the library; otherwise that is left to whoever did.
  ~FontCache() {
    for (auto& [key, f] : fonts)
      if (f) TTF_CloseFont(f);
    if (opened) TTF_Quit();
  }
};

// Returns the font for a size and weight, opening it on first use, or null. The cache keeps
// ownership, so callers must not close it. Call with g_mutex held. A failed start of the library
// is remembered too and not tried again.
TTF_Font* GetFont(int pixelSize, bool bold) {
  static bool initTried = false, initOk = false;
  static FontCache cache;
  auto& fonts = cache.fonts;
  if (!initTried) {
    initTried = true;
    initOk = TTF_WasInit() > 0 || (cache.opened = TTF_Init() == 0);
    if (!initOk) Log::Error("text: TTF_Init failed: ", TTF_GetError());
  }
  if (!initOk) return nullptr;
  auto key = std::make_pair(pixelSize, bold);
  auto it = fonts.find(key);
  if (it != fonts.end()) return it->second;
  std::string path = std::string(kFontDir) + (bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf");
  TTF_Font* f = TTF_OpenFont(path.c_str(), pixelSize);
  // A missing font is remembered as null so it is reported once, not every frame.
  if (!f) Log::Error("text: cannot open font ", path, ": ", TTF_GetError());
  fonts[key] = f;
  return f;
}

struct Piece {
  std::string text;
  Color color;
  // Counted from the start of the line; the alignment offset is added only when drawing.
  int x = 0;
  int w = 0;
};

struct Line {
  std::vector<Piece> pieces;
  int width = 0;
};

struct Layout {
  std::vector<Line> lines;
  int width = 0;
  int height = 0;
  int lineSkip = 0;
  bool empty = true;
};

int TextWidth(TTF_Font* f, const std::string& s) {
  if (s.empty()) return 0;
  int w = 0, h = 0;
  // Text the library cannot measure counts as zero pixels wide.
  if (TTF_SizeUTF8(f, s.c_str(), &w, &h) != 0) return 0;
  return w;
}

// Bytes in the UTF-8 character that starts with this byte: 0xE2 shifted right by 4 is 0xE, so 3. A
// stray continuation byte counts as 1, which keeps a loop over broken text moving.
size_t Utf8Len(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

// A run of pieces that is either all spaces or holds no space; it may span colours.
struct Token {
  std::vector<Piece> pieces;
  bool space = false;
  int width = 0;
};

void PlacePieces(Line& line, const std::vector<Piece>& pieces) {
  for (const Piece& p : pieces) {
    Piece q = p;
    q.x = line.width;
    line.width += q.w;
    line.pieces.push_back(std::move(q));
  }
}

// Splits a word too wide for any line into chunks that fit (at least one character each).
std::vector<std::vector<Piece>> SplitWord(TTF_Font* f, const Token& word, int wrap) {
  std::vector<std::vector<Piece>> chunks(1);
  // Width of the finished pieces in the current chunk, from earlier colours of the word; `cur` is
  // not counted in it yet.
  int chunkW = 0;
  for (const Piece& p : word.pieces) {
    std::string cur;
    for (size_t i = 0; i < p.text.size();) {
      // A character cut off at the end of the piece is limited to the bytes that are there.
      size_t n = std::min(Utf8Len(static_cast<unsigned char>(p.text[i])), p.text.size() - i);
      std::string next = cur + p.text.substr(i, n);
      // The whole stretch is measured again with each character added, because kerning can make it
      // differ from the sum of single widths.
      int w = TextWidth(f, next);
      // An empty chunk takes its next character even if that is wider than the limit; without this
      // the split would leave empty chunks behind.
      bool chunkEmpty = chunkW == 0 && cur.empty();
      if (chunkW + w > wrap && !chunkEmpty) {
        if (!cur.empty()) chunks.back().push_back({cur, p.color, 0, TextWidth(f, cur)});
        chunks.emplace_back();
        chunkW = 0;
        cur = p.text.substr(i, n);
      } else {
        cur = std::move(next);
      }
      i += n;
    }
    if (!cur.empty()) {
      int w = TextWidth(f, cur);
      chunks.back().push_back({cur, p.color, 0, w});
      chunkW += w;
    }
  }
  return chunks;
}

// Breaks one paragraph into lines and appends them to `out`. It cuts the text into words and
// spaces, measures them, then fills lines greedily. An empty paragraph still yields one empty
// line, which is how blank lines keep their height.
void LayoutParagraph(TTF_Font* f, const std::vector<Piece>& para, int wrap, std::vector<Line>& out) {
  // Tokenise on spaces, across colour changes.
  std::vector<Token> tokens;
  for (const Piece& p : para) {
    for (size_t i = 0; i < p.text.size(); ++i) {
      bool sp = p.text[i] == ' ';
      // A new token starts where spaces and other characters meet, so "a  bc" gives three. A
      // colour change only starts a new piece inside the token, which stops a two-coloured word
      // from being broken at the change.
      if (tokens.empty() || tokens.back().space != sp) tokens.push_back({{}, sp, 0});
      auto& pieces = tokens.back().pieces;
      if (pieces.empty() || !(pieces.back().color == p.color)) pieces.push_back({"", p.color, 0, 0});
      pieces.back().text += p.text[i];
    }
  }
  for (Token& t : tokens) {
    for (Piece& p : t.pieces) {
      p.w = TextWidth(f, p.text);
      t.width += p.w;
    }
  }

  Line line;
  const Token* pendingSpace = nullptr;
  bool firstLine = true;
  for (const Token& t : tokens) {
    if (t.space) {
      // Spaces wait until the next word shows whether it stays on this line. At a line break, or
      // at the end of the paragraph, they are dropped. The pointer stays good because `tokens` no
      // longer grows here.
      pendingSpace = &t;
      continue;
    }
    int spaceW = pendingSpace ? pendingSpace->width : 0;
    // With a limit of 100, a line of 60, a space of 5 and a word of 40 come to 105, so the word
    // moves down. A limit of 0 or less turns wrapping off.
    bool fits = wrap <= 0 || line.width + spaceW + t.width <= wrap;
    bool lineEmpty = line.pieces.empty();
    if (!fits && !lineEmpty) {
      out.push_back(std::move(line));
      // Moving from the line leaves its width number behind, so it has to be reset before reuse.
      line = Line();
      firstLine = false;
      pendingSpace = nullptr;
      spaceW = 0;
      lineEmpty = true;
    }
    // Leading spaces survive only at the start of the paragraph (indentation).
    if (pendingSpace && (!lineEmpty || firstLine)) PlacePieces(line, pendingSpace->pieces);
    pendingSpace = nullptr;
    // Only a word wider than a whole line gets here with a line too short for it.
    if (wrap > 0 && line.width + t.width > wrap) {
      auto chunks = SplitWord(f, t, wrap);
      for (size_t c = 0; c < chunks.size(); ++c) {
        // Each chunk after the first opens a new line. The last one stays open, so the words that
        // follow can join it.
        if (c > 0) {
          out.push_back(std::move(line));
          line = Line();
          firstLine = false;
        }
        PlacePieces(line, chunks[c]);
      }
    } else {
      PlacePieces(line, t.pieces);
    }
  }
  out.push_back(std::move(line));
}

int ClampSize(int px) { return std::clamp(px, 1, 512); }

Layout DoLayout(const std::vector<TextRun>& runs, const TextStyle& style, TTF_Font* f) {
  Layout lay;
  bool any = false;
  for (auto& r : runs) any = any || !r.text.empty();
  // With no text or no font the layout stays marked empty, and callers use the 1 x 1 size.
  if (!any || !f) return lay;
  lay.empty = false;

  std::vector<Piece> para;
  auto flush = [&] {
    LayoutParagraph(f, para, style.wrapWidth, lay.lines);
    para.clear();
  };
  for (const TextRun& r : runs) {
    size_t start = 0;
    // `<=` lets a run that ends in a newline go round once more with an empty part. Paragraphs run
    // on across runs, because only a newline or the end of all text flushes them.
    while (start <= r.text.size()) {
      size_t nl = r.text.find('\n', start);
      std::string part = r.text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
      if (!part.empty()) para.push_back({part, r.color, 0, 0});
      if (nl == std::string::npos) break;
      flush();
      start = nl + 1;
    }
  }
  flush();

  float spacing = style.lineSpacing > 0 ? style.lineSpacing : 1.f;
  // At least 1, so a tiny spacing cannot put all lines on the same row.
  lay.lineSkip = std::max(1, static_cast<int>(std::lround(TTF_FontLineSkip(f) * spacing)));
  for (auto& l : lay.lines) lay.width = std::max(lay.width, l.width);
  lay.width = std::max(lay.width, 1);
  // Only the steps between lines are scaled; the last line adds the plain font height. Three lines
  // with a skip of 20 and a font height of 24 give 2 * 20 + 24 = 64.
  lay.height = std::max(1, (static_cast<int>(lay.lines.size()) - 1) * lay.lineSkip + TTF_FontHeight(f));
  return lay;
}

// Draws each piece of the layout into the texture, which must have been made with the layout's
// width and height. A piece that fails to render is left out and the rest still appear.
void Compose(Texture& tex, TTF_Font* f, const Layout& lay, TextAlign align) {
  for (size_t li = 0; li < lay.lines.size(); ++li) {
    const Line& line = lay.lines[li];
    int offset = 0;
    if (align == TextAlign::Center)
      offset = (lay.width - line.width) / 2;
    else if (align == TextAlign::Right)
      offset = lay.width - line.width;
    int top = static_cast<int>(li) * lay.lineSkip;
    for (const Piece& p : line.pieces) {
      if (p.text.find_first_not_of(' ') == std::string::npos) continue;
      // White glyphs, tinted here: one rasterisation path for every colour.
      SDL_Surface* s = TTF_RenderUTF8_Blended(f, p.text.c_str(), SDL_Color{255, 255, 255, 255});
      if (!s) continue;
      // In this format the bytes lie as R, G, B, A on any machine, which the indexing below counts
      // on.
      SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
      SDL_FreeSurface(s);
      if (!rgba) continue;
      SDL_LockSurface(rgba);
      const auto* px = static_cast<const uint8_t*>(rgba->pixels);
      for (int y = 0; y < rgba->h; ++y) {
        int ty = top + y;
        // tex.at does no bounds check, so pixels that fall outside the texture must be dropped
        // here and in the column test.
        if (ty < 0 || ty >= tex.height) continue;
        // Rows are stepped by pitch, as a surface may pad them beyond w * 4 bytes.
        const uint8_t* row = px + size_t(y) * rgba->pitch;
        for (int x = 0; x < rgba->w; ++x) {
          int tx = offset + p.x + x;
          if (tx < 0 || tx >= tex.width) continue;
          const uint8_t* sp = row + x * 4;
          if (sp[3] == 0) continue;
          // Glyph coverage scales the run's own alpha: 0.5 with a glyph alpha of 128 gives about
          // 0.25.
          Color c(p.color.r * sp[0] / 255.f, p.color.g * sp[1] / 255.f, p.color.b * sp[2] / 255.f,
                  p.color.a * sp[3] / 255.f);
          BlendOver(tex.at(tx, ty), c);
        }
      }
      SDL_UnlockSurface(rgba);
      SDL_FreeSurface(rgba);
    }
  }
}

// Packs every style field and run into one byte string. A new field in TextStyle that changes the
// picture must be added here, or two different labels would share a texture.
std::string CacheKey(const std::vector<TextRun>& runs, const TextStyle& style) {
  std::string key;
  auto put = [&](const void* p, size_t n) { key.append(static_cast<const char*>(p), n); };
  put(&style.pixelSize, sizeof style.pixelSize);
  key += style.bold ? 'B' : 'R';
  put(&style.wrapWidth, sizeof style.wrapWidth);
  key += static_cast<char>(style.align);
  put(&style.lineSpacing, sizeof style.lineSpacing);
  for (auto& r : runs) {
    size_t n = r.text.size();
    // The length goes before the text so that the border between runs is part of the key.
    put(&n, sizeof n);
    key += r.text;
    put(&r.color, sizeof r.color);
  }
  return key;
}

// A least-recently-used cache: the list holds the order, the map finds a list node by key.
struct TextCache {
  std::list<std::pair<std::string, TextureRef>> order;  // most recent first
  std::unordered_map<std::string, std::list<std::pair<std::string, TextureRef>>::iterator> index;

  TextureRef Find(const std::string& key) {
    auto it = index.find(key);
    if (it == index.end()) return nullptr;
    // Splicing moves the node without copying it, so the iterator kept in the map stays valid.
    order.splice(order.begin(), order, it->second);
    return it->second->second;
  }
  // Expects a key that Find has just missed; a second node under the same key would throw off the
  // index when the older one is evicted.
  void Put(const std::string& key, TextureRef tex) {
    order.emplace_front(key, std::move(tex));
    index[key] = order.begin();
    while (order.size() > kTextCacheSize) {
      // The index entry goes first, since its key is read from the node about to be removed. An
      // evicted texture lives on while a caller still holds it.
      index.erase(order.back().first);
      order.pop_back();
    }
  }
};

TextureRef EmptyTexture() { return std::make_shared<Texture>("text", 1, 1); }

}  // namespace

// The texture returned is the cached object itself, not a copy, so editing its pixels would change
// every label that shares it.
TextureRef RasterizeText(const std::vector<TextRun>& runs, const TextStyle& style) {
  std::lock_guard<std::mutex> lock(g_mutex);
  static TextCache cache;
  std::string key = CacheKey(runs, style);
  if (auto hit = cache.Find(key)) return hit;

  TTF_Font* f = GetFont(ClampSize(style.pixelSize), style.bold);
  Layout lay = DoLayout(runs, style, f);
  TextureRef tex;
  if (lay.empty) {
    tex = EmptyTexture();
  } else {
    tex = std::make_shared<Texture>("text", lay.width, lay.height);
    Compose(*tex, f, lay, style.align);
  }
  // Only real results are kept: a missing font should not be cached as blank forever.
  if (f) cache.Put(key, tex);
  return tex;
}

Vec2 MeasureText(const std::vector<TextRun>& runs, const TextStyle& style) {
  std::lock_guard<std::mutex> lock(g_mutex);
  TTF_Font* f = GetFont(ClampSize(style.pixelSize), style.bold);
  Layout lay = DoLayout(runs, style, f);
  // Matches the size of EmptyTexture.
  if (lay.empty) return {1, 1};
  return {static_cast<float>(lay.width), static_cast<float>(lay.height)};
}

}  // namespace eng
