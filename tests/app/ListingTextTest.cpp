// The listing of a large matrix's data file: read once for its window, each paint drawing only the
// lines that meet the visible box, at the places, with the texts and within the scroll extent that
// drawing the whole file gives; its printed page; and a file that changes or goes away after the
// window read it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "AppTestUtil.h"
#include "app/CommandIds.h"
#include "app/Kauri14Doc.h"
#include "app/Kauri14View.h"
#include "app/ListingText.h"
#include "platform/RecordingSurface.h"

namespace kauri {
namespace {

using testing::StartedApp;
using testing::TempFolder;

// The lines of a text as a line reader with a buffer of 10000 bytes reads them from a file in text
// mode, one byte at a time: a byte-order mark at the start of the text or of a line (after '\n' or
// '\r') is passed over, "\r\n" is read as "\n", and a line longer than 9999 bytes comes in pieces of
// 9999. Each line is given as it is drawn, without the line ends it ends in.
std::vector<std::string> ReaderLines(const std::string& text) {
  const std::string mark = "\xEF\xBB\xBF";
  std::string kept;
  bool lineStart = true;
  for (std::size_t i = 0; i < text.size();) {
    if (lineStart && text.compare(i, 3, mark) == 0) {
      i += 3;
      continue;
    }
    kept += text[i];
    lineStart = text[i] == '\n' || text[i] == '\r';
    ++i;
  }
  std::vector<std::string> lines;
  std::string piece;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (kept[i] == '\r' && i + 1 < kept.size() && kept[i + 1] == '\n') continue;
    piece += kept[i];
    if (kept[i] == '\n' || piece.size() == 9999) {
      lines.push_back(piece);
      piece.clear();
    }
  }
  if (!piece.empty()) lines.push_back(piece);
  return lines;
}

std::string Shown(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

struct DrawnLine {
  Point at;
  std::string text;
  friend bool operator==(const DrawnLine&, const DrawnLine&) = default;
};

std::vector<DrawnLine> Drawn(const std::vector<DrawnPrimitive>& primitives) {
  std::vector<DrawnLine> lines;
  for (const DrawnPrimitive& p : primitives) {
    if (p.kind == PrimitiveKind::Text) lines.push_back({p.points.front(), p.text});
  }
  return lines;
}

// What drawing every line of the file shows in `box` (everything without one): line k at (3, 15 + 15k),
// whose text box is 16 high with the fixed metrics.
std::vector<DrawnLine> Expected(const std::string& text, std::optional<Rect> box) {
  std::vector<DrawnLine> lines;
  int y = 15;
  for (const std::string& line : ReaderLines(text)) {
    if (!box || (y + 16 > box->top && y < box->bottom)) lines.push_back({{3, y}, Shown(line)});
    y += 15;
  }
  return lines;
}

// The extent of the whole listing: nine units a byte of its longest line (the line end counted) and
// never short of that line as drawn (3 + 8 a character), fifteen units a line and the last line's height.
Size ExpectedExtent(const std::string& text) {
  const std::vector<std::string> lines = ReaderLines(text);
  std::size_t longest = 0;
  std::string widest;
  for (const std::string& line : lines) {
    if (line.size() > longest) {
      longest = line.size();
      widest = Shown(line);
    }
  }
  const int drawn = lines.empty() ? 0 : 3 + 8 * static_cast<int>(widest.size());
  return {std::max(9 * static_cast<int>(longest), drawn), 15 * static_cast<int>(lines.size()) + 16};
}

// A listing window of the file at `path` on a recording host of 800 x 600.
struct ListingWindow {
  ListingWindow(StartedApp& s, const std::string& path) : doc(s.app), view(doc) {
    doc.m_nKind = kKindLargeMatrix;
    doc.m_strDataPath = path;
    view.SetHost(&host);
    view.OnInitialUpdate();
  }
  ~ListingWindow() { view.SetHost(nullptr); }
  std::vector<DrawnLine> Paint(std::optional<Rect> box = std::nullopt) {
    RecordingSurface surface;
    surface.SetVisibleBox(box);
    view.OnPaint(surface);
    return Drawn(surface.Primitives());
  }

  CKauri14Doc doc;
  CKauri14View view;
  RecordingViewHost host{{800, 600}};
};

std::string Numbered(int lines, const char* end) {
  std::string text;
  for (int k = 0; k < lines; ++k) text += "row " + std::to_string(k) + " 0.12345 0.67890" + end;
  return text;
}

const struct {
  const char* name;
  std::string text;
} kFiles[] = {
    {"lines.txt", Numbered(200, "\n")},
    {"crlf_and_marks.txt", "\xEF\xBB\xBF" "3000\r\n" + Numbered(50, "\r\n") + "\xEF\xBB\xBF\xEF\xBB\xBF" "tail\r\r\nx\r"},
    {"long_rows.txt", "2\n" + std::string(25000, '7') + "\n" + std::string(9998, '1') + "\r\n" + std::string(9999, '2') +
                          "\n" + std::string(20000, '3')},
    {"no_last_end.txt", Numbered(40, "\n") + "last"},
    {"empty.txt", ""},
};

// Boxes at the top, in the middle, on the edges of a line's box (line 10 spans [165, 181), line 20
// starts at 315), far to the right, above the listing and past its end.
const Rect kBoxes[] = {
    {0, 0, 800, 600},       {0, 1000, 800, 1300},   {0, 180, 800, 315},    {0, 181, 800, 316},
    {5000, 0, 6000, 600},   {0, -500, 800, -10},    {0, 3000000, 800, 3000600},
};

TEST(ListingText, PaintsTheLinesInTheVisibleBoxAsTheWholeFileShowsThem) {
  TempFolder folder;
  StartedApp s;
  for (const auto& file : kFiles) {
    SCOPED_TRACE(file.name);
    ListingWindow w(s, folder.Write(file.name, file.text));
    EXPECT_EQ(w.Paint(), Expected(file.text, std::nullopt));
    EXPECT_EQ(w.host.ScrollSizes(), ExpectedExtent(file.text));
    for (const Rect& box : kBoxes) {
      SCOPED_TRACE(std::to_string(box.top) + ".." + std::to_string(box.bottom));
      EXPECT_EQ(w.Paint(box), Expected(file.text, box));
      EXPECT_EQ(w.host.ScrollSizes(), ExpectedExtent(file.text));
    }
    EXPECT_TRUE(s.ui.Messages().empty());
  }
  // A screen of a long listing draws a screen's worth of lines.
  ListingWindow w(s, folder.Write("many.txt", Numbered(100000, "\n")));
  EXPECT_EQ(w.Paint(Rect{0, 750000, 800, 750600}).size(), 41u);
}

// A listing prints on one page, every line at its place as before.
TEST(ListingText, PrintsOnePageOfEveryLine) {
  TempFolder folder;
  StartedApp s;
  s.ui.SetPageSetup(PageSetup{{0, 0, 4800, 6600}, {600, 600}, 6600, 1.0});
  for (const auto& file : kFiles) {
    SCOPED_TRACE(file.name);
    ListingWindow w(s, folder.Write(file.name, file.text));
    w.Paint(Rect{0, 600, 800, 1200});
    w.view.OnFilePrint(PrintMode::Direct);
    ASSERT_FALSE(s.ui.Prints().empty());
    const RecordedPrint& print = s.ui.Prints().back();
    ASSERT_EQ(print.pages.size(), 1u);
    EXPECT_EQ(Drawn(print.pages[0]), Expected(file.text, std::nullopt));
    for (const DrawnPrimitive& p : print.pages[0]) EXPECT_EQ(p.font, Font{});
  }
}

// The window keeps the text it read: a file that changes or goes away afterwards changes nothing and
// asks nothing. A file that cannot be read at the first paint is tried again at the next ones, its
// message shown once.
TEST(ListingText, KeepsItsTextWhenTheFileChangesOrGoesAway) {
  TempFolder folder;
  StartedApp s;
  const std::string text = Numbered(300, "\n");
  const struct {
    const char* name;
    void (*change)(const std::string& path);
  } changes[] = {
      {"emptied", [](const std::string& path) { std::ofstream(path, std::ios::trunc).flush(); }},
      {"rewritten", [](const std::string& path) { std::ofstream(path, std::ios::trunc) << std::string(50000, 'z'); }},
      {"removed", [](const std::string& path) { std::filesystem::remove(path); }},
      {"a folder now", [](const std::string& path) {
         std::filesystem::remove(path);
         std::filesystem::create_directory(path);
       }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.Write(std::string(c.name) + ".txt", text);
    ListingWindow w(s, path);
    const Rect box{0, 1500, 800, 2100};
    ASSERT_EQ(w.Paint(box), Expected(text, box));
    c.change(path);
    s.ui.Clear();
    EXPECT_EQ(w.Paint(box), Expected(text, box));
    EXPECT_EQ(w.Paint(), Expected(text, std::nullopt));
    EXPECT_EQ(w.host.ScrollSizes(), ExpectedExtent(text));
    EXPECT_TRUE(s.ui.Messages().empty());
    // Another pane of the window shows the same text.
    CKauri14View pane(w.doc);
    RecordingSurface surface;
    pane.OnPaint(surface);
    EXPECT_EQ(Drawn(surface.Primitives()), Expected(text, std::nullopt));
  }

  const std::string path = folder.Path("later.txt");
  ListingWindow w(s, path);
  s.ui.Clear();
  EXPECT_TRUE(w.Paint().empty());
  EXPECT_TRUE(w.Paint().empty());
  EXPECT_EQ(s.ui.MessageTexts(), std::vector<std::string>{path + " cannot be open."});
  folder.Write("later.txt", text);
  EXPECT_EQ(w.Paint(), Expected(text, std::nullopt));
  EXPECT_EQ(s.ui.MessageTexts().size(), 1u);
}

// File Open lists a matrix of more than 300 objects from the text it read: the file is not read
// again for the listing, which shows that text even when the file changed before the first paint.
TEST(ListingText, FileOpenListsTheTextItRead) {
  TempFolder folder;
  StartedApp s;
  std::string text = "\xEF\xBB\xBF";
  for (int i = 2; i <= 301; ++i) {
    for (int j = 1; j < i; ++j) text += "0.5 ";
    text += "\r\n";
  }
  s.frame.RunCommand(cmd::kDataFormatFirst);
  const std::string path = folder.Write("lower.txt", text);
  s.FileOpen(path);
  CKauri14Doc* doc = s.app.m_pResultDoc;
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->m_nKind, kKindLargeMatrix);
  ASSERT_EQ(doc->m_nObjects, 301);
  std::filesystem::remove(path);
  folder.Write("lower.txt", "changed\n");
  auto surface = s.window.Paint(doc->Window());
  EXPECT_EQ(Drawn(surface->Primitives()), Expected(text, std::nullopt));
  EXPECT_EQ(s.window.Host(doc->Window())->ScrollSizes(), ExpectedExtent(text));
  EXPECT_TRUE(s.ui.Messages().empty());
}

// A font of one width for every character, whatever its bytes.
class CharacterMeasurer : public TextMeasurer {
 public:
  [[nodiscard]] Size TextExtent(const Font& /*font*/, std::string_view text) const override {
    const auto characters = std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
    return {10 * static_cast<int>(characters), 16};
  }
  [[nodiscard]] int AverageCharWidth(const Font& /*font*/) const override { return 10; }
};

class CharacterHost : public RecordingViewHost {
 public:
  CharacterHost() : RecordingViewHost({800, 600}) {}
  [[nodiscard]] const TextMeasurer& Measurer() const override { return m_measurer; }

 private:
  CharacterMeasurer m_measurer;
};

// The scroll extent reaches the widest line as the window's font draws it: the longest line in
// bytes, or the line of the most characters when some take several bytes.
TEST(ListingText, ExtentReachesTheLineOfTheMostCharacters) {
  TempFolder folder;
  StartedApp s;
  std::string accents;
  for (int i = 0; i < 1000; ++i) accents += "\xC3\xA9";
  const struct {
    const char* name;
    std::string text;
    Size extent;
  } cases[] = {
      // 2001 bytes (1000 characters) against 1999 characters: 3 + 10 x 1999 is wider than 9 x 2001.
      {"accents.txt", accents + "\n" + std::string(1999, 'e') + "\n", {3 + 10 * 1999, 15 * 2 + 16}},
      {"ascii.txt", std::string(1999, 'e') + "\n" + std::string(500, 'f') + "\n", {3 + 10 * 1999, 15 * 2 + 16}},
      {"accents_only.txt", accents + "\n", {9 * 2001, 15 + 16}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CKauri14Doc doc(s.app);
    doc.m_nKind = kKindLargeMatrix;
    doc.m_strDataPath = folder.Write(c.name, c.text);
    CKauri14View view(doc);
    CharacterHost host;
    view.SetHost(&host);
    view.OnInitialUpdate();
    RecordingSurface surface;
    view.OnPaint(surface);
    EXPECT_EQ(host.ScrollSizes(), c.extent);
    view.SetHost(nullptr);
  }
}

// The lines of a text held in memory, as the listing cuts them.
TEST(ListingText, CutsLinesAsTheLineReaderDoes) {
  const std::string texts[] = {
      "",
      "\n",
      "a\r\nb\rc\n\r\n\r",
      "\xEF\xBB\xBF\xEF\xBB\xBF\n\xEF\xBB\xBFx\r\xEF\xBB\xBF\ny\xEF\xBB\xBF",
      std::string(9999, 'a') + "\n" + std::string(9998, 'b') + "\r\n" + std::string(19998, 'c'),
      std::string(9998, 'd') + "\r\r\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 20));
    const ListingText listing{InputBytes(text)};
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < listing.size(); ++i) lines.emplace_back(listing.Line(i));
    EXPECT_EQ(lines, ReaderLines(text));
    std::size_t longest = 0, first = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].size() > longest) {
        longest = lines[i].size();
        first = i;
      }
    }
    EXPECT_EQ(listing.LongestLength(), longest);
    if (!lines.empty()) {
      EXPECT_EQ(listing.LongestLine(), first);
    }
  }
}

}  // namespace
}  // namespace kauri
