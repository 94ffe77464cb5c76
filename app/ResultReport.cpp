#include "app/ResultReport.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/MeasuringSurface.h"

namespace kauri {
namespace {

[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  const int size = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string out;
  if (size > 0) {
    out.resize(static_cast<std::size_t>(size) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<std::size_t>(size));
  }
  va_end(args);
  return out;
}

// A fitted distance as "%11.5f" writes it: std::to_chars gives the digits that printf gives (the
// value rounded exactly, ties to even) without the cost of a format, which a matrix of millions of
// values shows.
std::string MatrixValue(double v) {
  if (!std::isfinite(v)) return Format("%11.5f", v);
  char digits[400];
  const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed, 5);
  if (r.ec != std::errc()) return Format("%11.5f", v);
  const auto length = static_cast<std::size_t>(r.ptr - digits);
  std::string out(length < 11 ? 11 - length : 0, ' ');
  out.append(digits, length);
  return out;
}

bool IsReportKind(int kind) {
  return kind == kKindTreeReport || kind == kKindReticulogramReport || kind == kKindPartialReport ||
         kind == kKindPartialTransferReport || kind == kKindCompleteTransferReport;
}

bool IsTransferKind(int kind) { return kind == kKindPartialTransferReport || kind == kKindCompleteTransferReport; }

bool ShowsMatrix(const CKauri14Doc& doc) {
  const std::string& oc = doc.m_strOutputChoice;
  return (oc == "DA" || oc == "DA+T" || oc == "S+DA" || oc == "SD+T") && !IsTransferKind(doc.m_nKind);
}

bool ShowsEdges(const CKauri14Doc& doc) {
  const std::string& oc = doc.m_strOutputChoice;
  return oc == "S+T" || oc == "S+DA" || oc == "SD+T" || (oc == "S" && !IsTransferKind(doc.m_nKind));
}

// The complete-transfer run added a root object to the gene tree.
bool RootWasAdded(const CKauri14Doc& doc) { return doc.m_bRootInGene > 0; }

bool TransferValidation(const CKauri14Doc& doc) { return doc.m_nHgtValidation > 0; }

// Gene-branch scores are shown for an unrooted gene tree under transfer validation.
bool ShowsGeneSupports(const CKauri14Doc& doc) { return doc.m_bRootInGene == 0 && TransferValidation(doc); }

// The value of a statistic: six decimals from 1 on, ten below.
std::string StatValue(double v) { return std::fabs(v) >= 1.0 ? Format("%f", v) : Format("%12.10f", v); }

// The row label of a numbered matrix row: the number left in a field of the digits of n plus two.
std::string RowNumberLabel(int i, int n) {
  int blanks = 2;
  if (n >= 1000) {
    blanks = i < 10 ? 5 : i < 100 ? 4 : i < 1000 ? 3 : 2;
  } else if (n >= 100) {
    blanks = i < 10 ? 4 : i < 100 ? 3 : 2;
  } else if (n >= 10) {
    blanks = i < 10 ? 3 : 2;
  }
  return std::to_string(i) + std::string(static_cast<std::size_t>(blanks), ' ');
}

// Tabs that bring a label of the text form to the next column.
const char* TabsAfter(const std::string& label) {
  return label.size() <= 8 ? "\t\t\t" : label.size() <= 16 ? "\t\t" : "\t";
}

// Where the pieces of a report go: the drawn form takes positions and line steps, the text form
// the text pieces; each form ignores the other's calls.
class ReportSink {
 public:
  virtual ~ReportSink() = default;
  virtual void Draw(int x, std::string_view text) = 0;
  virtual void NextLine() = 0;   // one line down
  virtual void BlankLine() = 0;  // two lines down: one empty line between two lines of text
  virtual void Text(std::string_view text) = 0;
  // Whether a piece drawn on the current line can show. False only from a sink that draws and
  // ignores Text, so that the walker may step over a line without forming its pieces.
  [[nodiscard]] virtual bool LineShows() const { return true; }
  // Nothing from the current line on can show: the walk may stop.
  [[nodiscard]] virtual bool PastEnd() const { return false; }
  // The top of the current line in the drawn form.
  [[nodiscard]] virtual int Y() const { return 0; }
  // The walk goes on from a mark: the current line is the mark's, and what follows shows.
  virtual void Resume(int /*y*/) {}
  // The walk is at `mark`.
  virtual void Mark(const ReportMark& /*mark*/) {}
};

// The drawn form leaves out the pieces whose line lies wholly above or below the surface's visible
// box: a report of a large matrix has hundreds of thousands of values, and a paint shows a screen.
// A sink that starts muted draws nothing until the walk resumes at its mark.
class DrawnSink : public ReportSink {
 public:
  DrawnSink(Surface& surface, int lineStep, bool muted = false)
      : m_surface(surface), m_h(lineStep), m_box(surface.VisibleBox()), m_muted(muted) {
    // A piece's line is [y, y + h); a font taller than the line step reaches further down.
    if (m_box) m_textReach = std::max(m_h, surface.Metrics().height);
  }
  void Draw(int x, std::string_view text) override {
    if (LineShows()) m_surface.DrawText({x, m_y}, text);
  }
  void NextLine() override { m_y += m_h; }
  void BlankLine() override { m_y += 2 * m_h; }
  void Text(std::string_view /*text*/) override {}
  [[nodiscard]] bool LineShows() const override {
    return !m_muted &&
           (!m_box || (static_cast<std::int64_t>(m_y) + m_textReach > m_box->top && m_y < m_box->bottom));
  }
  // The lines only go down (a line step of 0 or more): below the box nothing more shows.
  [[nodiscard]] bool PastEnd() const override { return !m_muted && m_box && m_h >= 0 && m_y >= m_box->bottom; }
  [[nodiscard]] int Y() const override { return m_y; }
  void Resume(int y) override {
    m_y = y;
    m_muted = false;
  }

 private:
  Surface& m_surface;
  int m_h;
  int m_y = 0;
  std::optional<Rect> m_box;
  int m_textReach = 0;
  bool m_muted;
};

class TextSink : public ReportSink {
 public:
  void Draw(int /*x*/, std::string_view /*text*/) override {}
  void NextLine() override {}
  void BlankLine() override {}
  void Text(std::string_view text) override { m_text.append(text); }
  [[nodiscard]] std::string Take() { return std::move(m_text); }

 private:
  std::string m_text;
};

// Horizontal positions of the drawn form.
struct Geometry {
  int u = 3;  // unit of positions: half the average character width
  int c = 6;  // average character width
  bool copyMode = false;
  bool wrap = false;  // matrix columns wrap (printing, not the vector copy)
  int wrapLimit = 0;  // a matrix entry placed beyond this goes to the next line
};

// How a walk goes: whole, from a mark (a printed page), or telling the sink where it is at every
// row and entry (counting the pages).
struct WalkOptions {
  const ReportMark* from = nullptr;
  bool marks = false;
  // A page is drawn: the matrix values are read one by one, for the few rows that a page shows.
  bool page = false;
};

// One walk over the sections of a report, in their order and under their conditions.
class ReportWalker {
 public:
  ReportWalker(const CKauri14Doc& doc, const Geometry& g, ReportSink& sink, const WalkOptions& options = {})
      : m_doc(doc), m_g(g), m_sink(sink), m_n(doc.m_nObjects), m_kind(doc.m_nKind), m_marks(options.marks),
        m_page(options.page) {
    m_useNames = doc.m_nDataFormat >= kNamesLowerTriangle && doc.m_pNames != nullptr;
    if (options.from != nullptr && options.from->loop != kTopOfReport) m_from = *options.from;
  }

  void Walk() {
    Header();
    if (m_doc.m_nStatus == -1) {
      Line(m_kind == kKindPartialReport
               ? "Computation failed: dissimilarity matrix is too big or contains too many missing or negative "
                 "values"
               : "Computation failed: dissimilarity matrix is too big",
           "");
      return;
    }
    Weights();
    Method();
    StopRule();
    TransferOptions();
    if (ShowsMatrix(m_doc)) Matrix();
    if (ShowsEdges(m_doc)) EdgeTable();
    if (ShowsGeneSupports(m_doc)) GeneTree("Bootstrap scores for the gene tree branches", true, kGeneSupportRows);
    if (RootWasAdded(m_doc)) {
      GeneTree("Gene tree after addition of the root", TransferValidation(m_doc), kGeneRootRows);
    }
    if (m_kind == kKindReticulogramReport) Reticulations();
    if (ShowsEdges(m_doc) && !IsTransferKind(m_kind)) Statistics();
    if (IsTransferKind(m_kind)) Transfers();
  }

 private:
  // A line at u in the drawn form, followed by `textEnd` in the text form.
  void Line(const std::string& text, const char* textEnd) {
    m_sink.Draw(m_g.u, text);
    m_sink.NextLine();
    m_sink.Text(text);
    m_sink.Text(textEnd);
  }

  [[nodiscard]] bool IsLeaf(int v) const { return v >= 1 && v <= m_n; }

  // Whether the rows of `loop` are walked, and from where: a walk that resumes at a later table
  // leaves this one out; one that resumes in it starts at the mark's row, entry and height (and
  // one whose mark lay in a table that it did not meet, which no mark of the same document does,
  // at this table's first row).
  bool Enter(ReportLoop loop, int& row, int& column, int& x) {
    if (!m_from) return true;
    if (m_from->loop > loop) return false;
    if (m_from->loop == loop) {
      row = m_from->row;
      column = m_from->column;
      x = m_from->x;
    }
    m_sink.Resume(m_from->y);
    m_from.reset();
    return true;
  }

  // The walk is at the top of a row or an entry: the state that a walk resumed there starts from.
  void MarkHere(ReportLoop loop, int row, int column = 0, int x = 0) {
    if (m_marks) m_sink.Mark(ReportMark{loop, row, column, x, m_sink.Y()});
  }

  // The rows `first` to `last` of the table `loop`, each walked by `row(k)`, as Enter lets them
  // be walked. False when the walk stopped in them, nothing from there on being able to show.
  template <class Row>
  bool Rows(ReportLoop loop, int first, int last, const Row& row) {
    int column = 0, x = 0;
    if (!Enter(loop, first, column, x)) return true;
    for (int k = first; k <= last; ++k) {
      if (m_sink.PastEnd()) return false;
      MarkHere(loop, k);
      row(k);
    }
    return true;
  }

  // The name of object v, or its number when the document has no name for it.
  [[nodiscard]] std::string Name(int v) const {
    const ObjectNames& names = *m_doc.m_pNames;
    if (v >= 1 && static_cast<std::size_t>(v) <= names.size()) return names[static_cast<std::size_t>(v) - 1];
    return std::to_string(v);
  }

  // "a--b", or "a--name" when one end is a leaf; the second end is tested first.
  [[nodiscard]] std::string EdgeLabel(int a, int b) const {
    if (m_useNames && IsLeaf(b)) return Format("%d--%s", a, Name(b).c_str());
    if (m_useNames && IsLeaf(a)) return Format("%d--%s", b, Name(a).c_str());
    return Format("%d--%d", a, b);
  }

  // "(a,b)" or "(a,name)" for an edge of the transfer table.
  [[nodiscard]] std::string TransferPair(int a, int b, bool secondFirst) const {
    if (m_useNames) {
      if (secondFirst) {
        if (IsLeaf(b)) return Format("(%d,%s)", a, Name(b).c_str());
        if (IsLeaf(a)) return Format("(%d,%s)", b, Name(a).c_str());
      } else {
        if (IsLeaf(a)) return Format("(%d,%s)", b, Name(a).c_str());
        if (IsLeaf(b)) return Format("(%d,%s)", a, Name(b).c_str());
      }
    }
    return Format("(%d,%d)", a, b);
  }

  // Number of rows an edge list can give: at most `wanted`, no more than its arrays hold.
  static int RowsAvailable(int wanted, const std::vector<std::int32_t>* vertices, const std::vector<double>* lengths) {
    if (vertices == nullptr || lengths == nullptr || wanted <= 0) return 0;
    const auto byVertices = static_cast<std::int64_t>(vertices->size() / 2);
    const auto byLengths = static_cast<std::int64_t>(lengths->size());
    return static_cast<int>(std::min<std::int64_t>({wanted, byVertices, byLengths}));
  }

  // The number, label and length columns of an edge row; the text form's length is " %f "
  // with no line end, which the caller adds.
  void EdgeRowStart(int k, int a, int b, double length) {
    const std::string label = EdgeLabel(a, b);
    const std::string len = Format(" %f ", length);
    m_sink.Draw(0, Format("    %d", k));
    m_sink.Draw(30 * m_g.u, " " + label);
    m_sink.Draw(80 * m_g.u, len);
    m_sink.Text(Format("%d\t\t\t", k));
    m_sink.Text(label);
    m_sink.Text(TabsAfter(label));
    m_sink.Text(len);
  }

  void Header() {
    const CKauri14Doc& d = m_doc;
    if (m_kind == kKindTreeReport || m_kind == kKindReticulogramReport || m_kind == kKindPartialReport) {
      Line(Format("Input File for Dissimilarity matrix:  %s", d.m_strInputFile.c_str()), "\n");
    } else {
      Line(Format("Input File for Species tree data:  %s", d.m_strInputFile.c_str()), "\n");
      // The two forms word this line differently.
      m_sink.Draw(m_g.u, Format("Input File for Gene tree data:  %s", d.m_strSecondFile.c_str()));
      m_sink.NextLine();
      m_sink.Text(Format("Input File for Gene Tree data:  %s\n", d.m_strSecondFile.c_str()));
    }
    if (m_kind == kKindPartialTransferReport) {
      Line(Format("Optimization level:  %s", d.m_strOptimizationLevel.c_str()), "\n");
    }
    const int shown = RootWasAdded(d) ? m_n - 1 : m_n;
    Line(Format("Number of objects n = %d", shown), "\n");
  }

  void Weights() {
    if (m_doc.m_nMethod != 4) return;
    if (m_doc.m_nWeightMode == 2) {
      Line(Format("Input File for Weight matrix:  %s", m_doc.m_strWeightFile.c_str()), "\n");
    } else if (m_doc.m_nWeightMode == 1) {
      Line(Format("Weight matrix is of the form W=1/D^%f", m_doc.m_dExponentP), "\n");
    }
  }

  void Method() {
    const int method = m_doc.m_nMethod;
    if (m_kind == kKindPartialReport) {
      static const char* const kPartial = "Reconstruction method for a partial matrix: ";
      switch (method) {
        case 1:
          Line(std::string(kPartial) + "Triangle method", "\n");
          break;
        case 2:
          Line(std::string(kPartial) + "Ultrametric estimation followed by NJ tree reconstruction method", "\n");
          break;
        case 3:
          Line(std::string(kPartial) + "Additive estimation followed by NJ tree reconstruction method", "\n");
          break;
        case 4:
          // The two forms word this line differently.
          m_sink.Draw(m_g.u, std::string(kPartial) +
                                 "MW with weights of 1 given to present values, and weights of 0.5 given to "
                                 "reestimated values of D");
          m_sink.NextLine();
          m_sink.Text(std::string(kPartial) +
                      "MW with weights of 1 given to present values, and weights of 0 given to missing values of D\n");
          break;
        default:
          break;
      }
      return;
    }
    const bool reticulogram = m_kind == kKindReticulogramReport;
    const std::string prefix = reticulogram ? "Basic tree reconstruction method: " : "Reconstruction method: ";
    std::string name;
    switch (method) {
      case 1:
        name = "ADDTREE";
        break;
      case 2:
        name = "Neighbor Joining";
        break;
      case 3:
        name = "Circular order reconstruction";
        break;
      case 5:
        name = "Unweighted Neighbor Joining";
        break;
      case 6:
        name = "BioNJ";
        break;
      case 4: {
        const char* mw = m_doc.m_nMwOption == 1   ? "Weighted least-squares method MW (global optimization)"
                         : m_doc.m_nMwOption == 2 ? "Weighted least-squares method MW (local optimization)"
                                                  : nullptr;
        if (mw == nullptr) return;
        // The tree report names MW without the method prefix.
        Line(reticulogram ? prefix + mw : std::string(mw), "\n");
        return;
      }
      default:
        return;
    }
    Line(prefix + name, "\n");
  }

  void StopRule() {
    if (m_kind != kKindReticulogramReport) return;
    const int n = m_n;
    const int kMax = (2 * n - 2) * (2 * n - 3) / 2 - 2 * n + 3;
    if (m_doc.m_nCriterion == 2) {
      Line(
          "The algorithm stopped adding reticulations into the basic additive tree when the minimum of Q2 has been "
          "reached",
          "\n");
    } else if (m_doc.m_nCriterion == 1 && m_doc.m_nK == kMax) {
      Line(
          "The algorithm stopped adding reticulations into the basic additive tree when the minimum of Q1 has been "
          "reached",
          "\n");
    } else {
      Line(Format("User has chosen to add %d reticulations to the basic additive tree", m_doc.m_nEdges - (2 * n - 3)),
           "\n");
    }
  }

  // A line of the transfer options: drawn with a line step, in the text form after a line end.
  void OptionLine(const char* text) {
    m_sink.Draw(m_g.u, text);
    m_sink.NextLine();
    m_sink.Text("\n");
    m_sink.Text(text);
  }

  void TransferOptions() {
    if (!IsTransferKind(m_kind)) return;
    const CKauri14Doc& d = m_doc;
    const auto* records = d.m_pTransfers.get();
    const bool moved = m_kind == kKindCompleteTransferReport && d.m_nK >= 1 && records != nullptr &&
                       records->size() >= 2 && (*records)[1].movedVertex > 0;
    const std::string count = moved ? Format("%d transfers has been found", d.m_nK)
                                    : Format("User has chosen to represent %d transfers", d.m_nK);
    m_sink.Draw(m_g.u, count);
    m_sink.BlankLine();
    m_sink.Text(count);
    m_sink.Text("\n");
    if (d.m_nHgtCriterion >= 0) {
      OptionLine(d.m_nHgtCriterion == 0 ? "Optimization criterion : Robinson and Foulds"
                                        : "Optimization criterion : Least-squares");
    }
    if (d.m_nHgtScenario >= 0) {
      OptionLine(d.m_nHgtScenario == 0 ? "Scenario : Unique" : "Scenario : Multiple");
      if (d.m_nHgtScenario == 0) {
        OptionLine(d.m_bSubtreeConstraint > 0 ? "Use the sub-tree constraint : YES"
                                              : "Use the sub-tree constraint : NO");
      }
    }
    if (d.m_bRootInSpecies >= 0) {
      OptionLine(d.m_bRootInSpecies > 0 ? "Select the root in Species Tree : YES"
                                        : "Select the root in Species Tree : NO");
    }
    if (d.m_bRootInGene >= 0) {
      OptionLine(d.m_bRootInGene > 0 ? "Select the root in Gene Tree : YES" : "Select the root in Gene Tree : NO");
    }
  }

  // Moves a matrix entry to the start of the next line when it would pass the wrap limit; false
  // when nothing from that line on can show.
  bool WrapIfNeeded(int& x, int start) {
    if (m_g.wrap && x > m_g.wrapLimit) {
      m_sink.NextLine();
      x = start;
      return !m_sink.PastEnd();
    }
    return true;
  }

  void Matrix() {
    const int n = m_n;
    const auto& dist = m_doc.m_pTreeDistances;
    if (!dist.has_value() || n < 1 || dist->size() < PackedSize(n)) return;  // no fitted distances to show
    const int c = m_g.c;
    const std::string title = m_kind == kKindReticulogramReport ? "Reticulate distance matrix AD"
                                                                : "Additive distance (tree metric) matrix AD";
    m_sink.BlankLine();
    m_sink.Draw(m_g.u, title);
    m_sink.BlankLine();
    m_sink.Text("\n\n\n" + title + "\n\n");

    const int headStart = m_g.copyMode ? (m_useNames ? 96 : 84) : (m_useNames ? 15 * c : 12 * c);
    const int headStep = m_g.copyMode ? 84 : 12 * c;
    int x = headStart;
    int first = 1, column = 0;
    if (Enter(kMatrixHeader, first, column, x)) {
      for (int i = first; i <= n - 1; ++i) {
        MarkHere(kMatrixHeader, i, 0, x);
        const std::string entry = m_useNames ? Name(i) : std::to_string(i);
        if (!WrapIfNeeded(x, headStart)) return;
        m_sink.Draw(x, entry);
        x += headStep;
        if (m_useNames) {
          m_sink.Text(i == 1 ? "\t\t" : "      ");
          m_sink.Text(entry);
        } else {
          m_sink.Text("              " + entry);
        }
      }
    }
    m_sink.BlankLine();
    m_sink.Text("\n\n");

    const int valueStart = m_g.copyMode ? (m_useNames ? 72 : 36) : (m_useNames ? 12 * c : 6 * c);
    // Row i lists the pairs (j, i), each in a row of its own in the packed triangle, where the pair
    // (j, i) lies i - j - 1 cells after (j, j + 1). Read one by one, every value of a large matrix
    // would lie in another page; a block of rows is gathered at once instead, each packed row read
    // along its cells.
    std::vector<std::size_t> rowStart(m_page ? 0 : static_cast<std::size_t>(n) + 1, 0);
    if (!m_page) {
      for (int j = 1; j < n; ++j) rowStart[static_cast<std::size_t>(j)] = PackedIndex(j, j + 1, n);
    }
    const double* cells = dist->data();
    constexpr int kBlockRows = 32;
    std::vector<double> block;
    int blockFirst = 0, blockRows = 0;
    const auto stride = static_cast<std::size_t>(n) + 1;
    // The values of row i, the pair (j, i) at [j].
    auto rowValues = [&](int i) -> const double* {
      if (i < blockFirst || i >= blockFirst + blockRows) {
        blockFirst = i;
        blockRows = std::min(kBlockRows, n - i + 1);
        block.resize(static_cast<std::size_t>(blockRows) * stride);
        for (int j = 1; j < blockFirst + blockRows - 1; ++j) {
          // The pair (j, j + 1) first, then (j, j + 2) and on.
          const double* packedRow = cells + rowStart[static_cast<std::size_t>(j)];
          for (int r = std::max(0, j + 1 - blockFirst); r < blockRows; ++r) {
            block[static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(j)] =
                packedRow[static_cast<std::size_t>(blockFirst + r - j - 1)];
          }
        }
      }
      return block.data() + static_cast<std::size_t>(i - blockFirst) * stride;
    };
    // A printed page shows a few rows, often a part of one: their values are read one by one, the
    // pair (j, i) a few ahead asked for early.
    auto pageValue = [&](int i, int j) {
#if defined(__GNUC__)
      if (j + 8 < i) __builtin_prefetch(cells + IntegerPackedIndex(j + 8, i, n));
#endif
      return cells[IntegerPackedIndex(j, i, n)];
    };
    first = 2;
    column = 0;
    if (!Enter(kMatrixRows, first, column, x)) return;
    for (int i = first; i <= n; ++i, column = 0) {
      if (m_sink.PastEnd()) return;
      if (column == 0) {
        MarkHere(kMatrixRows, i);
        // A row that stays on one line and cannot show is stepped over without forming its values.
        if (!m_g.wrap && !m_sink.LineShows()) {
          m_sink.NextLine();
          continue;
        }
        if (m_useNames) {
          const std::string name = Name(i);
          m_sink.Draw(m_g.u, name);
          m_sink.Text(name);
          m_sink.Text(name.size() <= 8 ? "\t\t" : name.size() <= 16 ? "\t" : "  ");
        } else {
          const std::string label = RowNumberLabel(i, n);
          m_sink.Draw(m_g.u, label);
          m_sink.Text(label);
        }
        x = valueStart;
      }
      const double* values = m_page ? nullptr : rowValues(i);
      for (int j = std::max(column, 1); j <= i - 1; ++j) {
        MarkHere(kMatrixRows, i, j, x);
        const std::string value = MatrixValue(values != nullptr ? values[j] : pageValue(i, j));
        if (!WrapIfNeeded(x, valueStart)) return;
        m_sink.Draw(x, value);
        m_sink.Text(value);
        if (m_g.copyMode) {
          x += 84;
        } else {
          x += value.size() > 12 ? static_cast<int>(value.size() + 2) * c : 12 * c;
        }
      }
      m_sink.NextLine();
      m_sink.Text("\n");
    }
  }

  void EdgeTable() {
    const CKauri14Doc& d = m_doc;
    const int n = m_n;
    std::string title;
    if (d.m_nValidation == 1) {
      title = Format("Tree edges with their lengths and bootstrap percentages (%d replicates)", d.m_nReplicates);
    } else if (d.m_nValidation == 2) {
      title = Format("Tree edges with their lengths and jackknife percentages (%d replicates)", d.m_nReplicates);
    } else {
      title = "Tree edges with their lengths ";
    }
    m_sink.BlankLine();
    m_sink.Draw(m_g.u, title);
    m_sink.BlankLine();
    m_sink.Text("\n\n\n" + title + "\n\n");
    if (RootWasAdded(d)) {
      m_sink.Draw(m_g.u, "Species tree after addition of the root");
      m_sink.BlankLine();
      m_sink.Text("Species tree after addition of the root\n\n");
    }
    const auto& vertices = d.m_pEdgeVertices;
    const auto& lengths = d.m_pEdgeLengths;
    const int rows = RowsAvailable(2 * n - 3, vertices.get(), lengths.get());
    const auto* supports = d.m_pSupports.get();
    Rows(kEdgeRows, 1, rows, [&](int k) {
      const int a = (*vertices)[2 * static_cast<std::size_t>(k) - 2];
      const int b = (*vertices)[2 * static_cast<std::size_t>(k) - 1];
      EdgeRowStart(k, a, b, (*lengths)[static_cast<std::size_t>(k) - 1]);
      if (d.m_nValidation == 0) {
        m_sink.Text("\n");
      } else if (a > n && b > n) {
        // An inner edge whose support the document does not hold is shown without it.
        if (supports != nullptr && static_cast<std::size_t>(k) < supports->size()) {
          const int support = (*supports)[static_cast<std::size_t>(k)];
          m_sink.Draw(110 * m_g.u, Format(" %d ", support));
          m_sink.Draw(120 * m_g.u, "%");
          m_sink.Text(Format("    %d ", support));
          m_sink.Text("% \n");
        } else {
          m_sink.Text("\n");
        }
      } else {
        m_sink.Draw(110 * m_g.u, "  --");
        m_sink.Text("    -- \n");
      }
      m_sink.NextLine();
    });
  }

  // Record K's tree, for the gene-tree sections; null when the document does not hold it.
  [[nodiscard]] const TransferRecord* LastRecord() const {
    const auto* records = m_doc.m_pTransfers.get();
    if (records == nullptr || m_doc.m_nK < 0 || static_cast<std::size_t>(m_doc.m_nK) >= records->size()) return nullptr;
    return &(*records)[static_cast<std::size_t>(m_doc.m_nK)];
  }

  void GeneTree(const char* title, bool scores, ReportLoop loop) {
    const TransferRecord* record = LastRecord();
    if (record == nullptr) return;
    m_sink.NextLine();
    m_sink.Draw(m_g.u, title);
    m_sink.BlankLine();
    m_sink.Text("\n");
    m_sink.Text(title);
    m_sink.Text("\n\n");
    const int rows = RowsAvailable(2 * m_n - 3, &record->treeVertices, &record->treeLengths);
    Rows(loop, 1, rows, [&](int k) {
      const auto ks = static_cast<std::size_t>(k);
      EdgeRowStart(k, record->treeVertices[2 * ks - 2], record->treeVertices[2 * ks - 1], record->treeLengths[ks - 1]);
      // An edge without a score is shown without it.
      if (scores && ks <= record->geneBootstrap.size()) {
        const double score = record->geneBootstrap[ks - 1];
        m_sink.Draw(130 * m_g.u, Format(" %.1lf ", score));
        m_sink.Draw(145 * m_g.u, "%");
        m_sink.Text(Format(" %.1lf %%\n", score));
      } else {
        m_sink.Text("\n");
      }
      m_sink.NextLine();
    });
  }

  void Reticulations() {
    const CKauri14Doc& d = m_doc;
    const int n = m_n;
    const int treeEdges = 2 * n - 3;
    if (d.m_nEdges == treeEdges) {
      const char* text = "No reticulations (supplementary edges) have been added to the basic additive tree";
      m_sink.BlankLine();
      m_sink.Draw(m_g.u, text);
      m_sink.BlankLine();
      m_sink.Text("\n\n");
      m_sink.Text(text);
      m_sink.Text("\n\n");
      return;
    }
    if (d.m_nEdges < treeEdges) return;

    const char* title = "Added reticulations (supplementary edges) with their lengths";
    m_sink.BlankLine();
    m_sink.Draw(m_g.u, title);
    m_sink.BlankLine();
    m_sink.Text("\n\n");
    m_sink.Text(title);
    m_sink.Text("\n\n");
    const int rows = RowsAvailable(d.m_nEdges, d.m_pEdgeVertices.get(), d.m_pEdgeLengths.get());
    const bool goesOn = Rows(kReticulationRows, treeEdges + 1, rows, [&](int k) {
      const auto ks = static_cast<std::size_t>(k);
      EdgeRowStart(k, (*d.m_pEdgeVertices)[2 * ks - 2], (*d.m_pEdgeVertices)[2 * ks - 1], (*d.m_pEdgeLengths)[ks - 1]);
      m_sink.Text("\n");
      m_sink.NextLine();
    });
    if (!goesOn) return;

    const char* criteria = "Values of estimated criteria for each added reticulation";
    const bool q2 = d.m_nCriterion == 2;
    m_sink.BlankLine();
    m_sink.Draw(m_g.u, criteria);
    m_sink.BlankLine();
    m_sink.Draw(23 * m_g.u, " Least-squares coefficient");
    m_sink.Draw(90 * m_g.u, q2 ? " Criterion Q2 " : " Criterion Q1 ");
    m_sink.BlankLine();
    m_sink.Text("\n\n\n");
    m_sink.Text(criteria);
    m_sink.Text("\n\n");
    m_sink.Text(" Least-squares coefficient     ");
    m_sink.Text(q2 ? " Criterion Q2     \n " : " Criterion Q1     \n ");
    m_sink.Text("   \n\nTree");
    m_sink.Draw(0, "   Tree");
    // Values the document does not hold are left out.
    const auto value = [](const std::optional<std::vector<double>>& values, int r) -> const double* {
      if (!values.has_value() || r < 0 || static_cast<std::size_t>(r) >= values->size()) return nullptr;
      return &(*values)[static_cast<std::size_t>(r)];
    };
    if (const double* ls = value(d.m_pReticulationLS, 0)) {
      m_sink.Draw(30 * m_g.u, Format(" %f", *ls));
      m_sink.Text(Format("         %f", *ls));
    }
    if (const double* q = value(d.m_pReticulationQ, 0)) {
      m_sink.Draw(90 * m_g.u, Format(" %f ", *q));
      m_sink.Text(Format("         %f ", *q));
    }
    m_sink.NextLine();
    const int notAvailableFrom = n * (n - 1) / 2;
    Rows(kCriterionRows, treeEdges + 1, d.m_nEdges, [&](int k) {
      const int r = k - treeEdges;
      m_sink.Draw(0, Format("    %d", k));
      m_sink.Text(Format("\n   %d", k));
      if (const double* ls = value(d.m_pReticulationLS, r)) {
        m_sink.Draw(30 * m_g.u, Format(" %f", *ls));
        m_sink.Text(Format("         %f", *ls));
      }
      if (k >= notAvailableFrom) {
        m_sink.Draw(90 * m_g.u, " not available ");
        m_sink.Text("      not available\n ");
      } else if (const double* q = value(d.m_pReticulationQ, r)) {
        m_sink.Draw(90 * m_g.u, Format(" %f ", *q));
        m_sink.Text(Format("         %f ", *q));
      }
      m_sink.NextLine();
    });
  }

  void Statistics() {
    const CKauri14Doc& d = m_doc;
    m_sink.BlankLine();
    m_sink.Draw(m_g.u, "The following statistics are available for the given dissimilarity matrix D");
    m_sink.NextLine();
    m_sink.Text("\n\n\nThe following statistics are available for the given dissimilarity matrix D ");
    if (m_kind == kKindPartialReport) {
      m_sink.Draw(m_g.u, "and the obtained additive distance matrix AD");
      m_sink.NextLine();
      m_sink.Draw(m_g.u, "(only existing values of D were taken into account in computation of these statistics):");
      m_sink.Text(
          "and the obtained additive distance matrix AD\n(only existing values of D were taken into account in "
          "computation of these statistics):\n\n");
    } else {
      const char* text = m_kind == kKindReticulogramReport ? "and the obtained reticulogram distance matrix AD:"
                                                           : "and the obtained additive distance matrix AD:";
      m_sink.Draw(m_g.u, text);
      m_sink.Text(text);
      m_sink.Text("\n\n");
    }
    m_sink.BlankLine();
    m_sink.NextLine();

    struct StatLine {
      const char* plain;
      const char* weighted;
      const char* subscript;
      double xPlain, xWeighted;     // in average character widths
      int copyPlain, copyWeighted;  // in the vector copy
      int blanksPlain, blanksWeighted;
    };
    static const StatLine kLines[] = {
        {"Least-squares coefficient  Sum (Dij-ADij)^2  = ",
         "Weighted least-squares coefficient Sum Wij(Dij-ADij)^2  = ", "i<j", 26.5, 34.5, 6 * 29, 6 * 37, 44, 57},
        {"Average absolute difference  Sum |Dij-ADij|/(n(n-1)/2)  = ",
         "Average absolute weighted difference  Sum |Wij(Dij-ADij)|/(n(n-1)/2)  = ", "i<j", 28.9, 37.9, 6 * 31, 6 * 40,
         48, 64},
        {"Maximum absolute difference   Max|Dij-ADij| = ",
         "Maximum weighted absolut difference   Max|Wij(Dij-ADij)| = ", "i,j", 31.3, 39.3, 6 * 32, 6 * 40, 52, 67},
    };
    const bool weighted = d.m_nMethod == 4 && (d.m_dExponentP != 0.0 || d.m_nWeightMode == 2);
    const double values[] = {d.m_stats.leastSquares, d.m_stats.meanDeviation, d.m_stats.maxDeviation};
    for (std::size_t s = 0; s < 3; ++s) {
      const StatLine& line = kLines[s];
      const std::string text = std::string(weighted ? line.weighted : line.plain) + StatValue(values[s]);
      m_sink.Draw(m_g.u, text);
      m_sink.NextLine();
      const int x = m_g.copyMode ? (weighted ? line.copyWeighted : line.copyPlain)
                                 : static_cast<int>(std::floor((weighted ? line.xWeighted : line.xPlain) * m_g.c));
      m_sink.Draw(x, line.subscript);
      m_sink.NextLine();
      m_sink.Text(text + "\n");
      m_sink.Text(std::string(static_cast<std::size_t>(weighted ? line.blanksWeighted : line.blanksPlain), ' '));
      m_sink.Text(line.subscript);
      m_sink.Text(" \n");
    }
    const std::string total = std::string(m_kind == kKindReticulogramReport ? "Total length of the reticulogram   L  = "
                                                                            : "Total length of the tree   L  = ") +
                              StatValue(d.m_stats.totalLength);
    m_sink.Draw(m_g.u, total);
    m_sink.NextLine();
    m_sink.NextLine();
    m_sink.Text(total + "\n");
  }

  void Transfers() {
    const CKauri14Doc& d = m_doc;
    const bool validation = TransferValidation(d);
    std::string title;
    if (m_kind == kKindPartialTransferReport) {
      title = "Added reticulations (supplementary edges) representing partial horizontal gene transfers";
    } else if (validation) {
      title = Format(
          "Added reticulations (supplementary edges) representing complete horizontal gene transfers (%d "
          "replicates)",
          d.m_nHgtReplicates);
    } else {
      title = "Added reticulations (supplementary edges) representing complete horizontal gene transfers";
    }
    m_sink.BlankLine();
    m_sink.Draw(m_g.u, title);
    m_sink.BlankLine();
    m_sink.Text("\n" + title + "\n");

    const int u = m_g.u;
    m_sink.Draw(u, "Branch Number");
    m_sink.Draw(85 * u, "Transfers");
    m_sink.Draw(185 * u, "Least-squares coefficient");
    if (validation) m_sink.Draw(260 * u, "Bootstrap scores");
    m_sink.BlankLine();
    m_sink.Text("Branch Number");
    m_sink.Text("\t\tTransfers");
    m_sink.Text("\t\tLeast-squares coefficient\n");

    const auto* records = d.m_pTransfers.get();
    if (records == nullptr) return;
    // Transfer m reads record m - 1; its moved vertex and support come from record m, when held.
    const int rows = static_cast<int>(std::min<std::int64_t>(d.m_nK, static_cast<std::int64_t>(records->size())));
    Rows(kTransferRows, 1, rows, [&](int m) {
      const TransferRecord& from = (*records)[static_cast<std::size_t>(m) - 1];
      const TransferRecord* next =
          static_cast<std::size_t>(m) < records->size() ? &(*records)[static_cast<std::size_t>(m)] : nullptr;
      const bool moved = next != nullptr && next->movedVertex >= 1;
      const bool support = validation && next != nullptr;
      const std::string edgeB = TransferPair(from.edgeB1, from.edgeB2, true);
      const std::string edgeA = TransferPair(from.edgeA1, from.edgeA2, false);
      const std::string sum = Format("  %f ", from.leastSquares);
      m_sink.Draw(0, Format("    %d", m));
      m_sink.Draw(30 * u, edgeB);
      m_sink.Draw(90 * u, "-->");
      m_sink.Draw(110 * u, edgeA);
      m_sink.Draw(185 * u, sum);
      // A sum in large units is long: the pieces after it move right rather than over it.
      auto after = [&](int x, const std::string& text) { return x + static_cast<int>(text.size() + 1) * m_g.c; };
      const int nodeX = std::max(220 * u, after(185 * u, sum));
      int supportX = std::max(260 * u, after(185 * u, sum));
      m_sink.Text(Format("    %d", m));
      m_sink.Text("\t" + edgeB);
      m_sink.Text("\t-->\t");
      m_sink.Text("\t" + edgeA);
      m_sink.Text("\t" + sum);
      if (!moved && !support) m_sink.Text("\n");
      if (moved) {
        const std::string node = Format(" node %d moved ", next->movedVertex);
        m_sink.Draw(nodeX, node);
        m_sink.Text(node);
        if (!support) m_sink.Text("\n");
        supportX = std::max(supportX, after(nodeX, node));
      }
      if (support) {
        m_sink.Draw(supportX, Format("%d", next->support));
        m_sink.Draw(supportX + 8 * u, "%");
        m_sink.Text(Format("%d ", next->support));
        m_sink.Text("%\n");
      }
      m_sink.NextLine();
    });
  }

  const CKauri14Doc& m_doc;
  const Geometry& m_g;
  ReportSink& m_sink;
  int m_n;
  int m_kind;
  bool m_useNames = false;
  bool m_marks;
  bool m_page;
  // The mark the walk resumes at, until it is reached.
  std::optional<ReportMark> m_from;
};

int ClampToInt(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)); }

// The positions of the drawn form on `surface`, and its line step `h`.
Geometry DrawnGeometry(const Surface& surface, int copyMode, int& h) {
  Geometry g;
  h = 25;
  if (copyMode == 1) {
    g.copyMode = true;
    g.u = 3;
    g.c = 6;
  } else {
    const FontMetrics m = surface.Metrics();
    h = m.height + m.externalLeading;
    g.c = m.averageCharWidth;
    g.u = g.c / 2;
    g.wrap = surface.IsPrinting();
    g.wrapLimit = surface.DeviceSize().cx - 19 * g.c;
  }
  return g;
}

}  // namespace

void DrawReport(Surface& surface, const CKauri14Doc& doc, int copyMode) {
  if (!IsReportKind(doc.m_nKind)) return;
  int h = 0;
  const Geometry g = DrawnGeometry(surface, copyMode, h);
  DrawnSink sink(surface, h);
  ReportWalker(doc, g, sink).Walk();
}

void DrawReportFrom(Surface& surface, const CKauri14Doc& doc, const ReportMark& from) {
  if (!IsReportKind(doc.m_nKind)) return;
  int h = 0;
  const Geometry g = DrawnGeometry(surface, 0, h);
  DrawnSink sink(surface, h, from.loop != kTopOfReport);
  ReportWalker(doc, g, sink, WalkOptions{&from, false, true}).Walk();
}

std::string ReportText(const CKauri14Doc& doc) {
  if (!IsReportKind(doc.m_nKind)) return {};
  const Geometry g;
  TextSink sink;
  ReportWalker(doc, g, sink).Walk();
  return sink.Take();
}

namespace {

// The box of the drawn report in `font`, with a margin of a character on the right and half a line
// below the last line.
Size MeasuredReport(const CKauri14Doc& doc, const TextMeasurer& measurer, const Font& font, int copyMode) {
  MeasuringSurface surface(measurer);
  surface.SelectFont(font);
  DrawReport(surface, doc, copyMode);
  const std::optional<Rect> box = surface.Bounds();
  if (!box) return {1, 1};
  const FontMetrics m = measurer.Metrics(font);
  const std::int64_t right = std::int64_t{box->right} + std::max(m.averageCharWidth, 1);
  const std::int64_t bottom = std::int64_t{box->bottom} + std::max(m.height + m.externalLeading, 2) / 2;
  return {ClampToInt(std::max<std::int64_t>(right, 1)), ClampToInt(std::max<std::int64_t>(bottom, 1))};
}

}  // namespace

Size ReportExtent(const CKauri14Doc& doc, const TextMeasurer& measurer, const Font& font) {
  if (!IsReportKind(doc.m_nKind)) return {20, 20};
  return MeasuredReport(doc, measurer, font, 0);
}

Size ReportPictureSize(const CKauri14Doc& doc, const TextMeasurer& measurer, const Font& font) {
  if (!IsReportKind(doc.m_nKind)) return {1, 1};
  return MeasuredReport(doc, measurer, font, 1);
}

namespace {

// Cuts the drawn report into pages as it is walked: a page takes the lines whose text ends on it,
// and the first line that does not begins the next. Each page's drawing starts at the last mark
// before the first line that can show on it (the text of a line may reach into the next ones), so
// that it draws what a walk of the whole report would draw there. Lines that go up (a negative
// line step) are sorted first, and their pages are drawn from the top of the report.
class PagingSink : public ReportSink {
 public:
  PagingSink(int lineStep, int textReach, int fontHeight, int pageHeight)
      : m_h(lineStep), m_textReach(textReach), m_fontHeight(fontHeight), m_pageHeight(pageHeight) {}

  void Draw(int /*x*/, std::string_view /*text*/) override {
    if (m_started && m_y == m_lastTop) return;
    m_lastTop = m_y;
    if (m_h < 0) {
      m_tops.push_back(m_y);
    } else {
      NewLine(m_y);
    }
    m_started = true;
  }
  void NextLine() override { m_y += m_h; }
  void BlankLine() override { m_y += 2 * m_h; }
  void Text(std::string_view /*text*/) override {}
  [[nodiscard]] int Y() const override { return m_y; }
  void Mark(const ReportMark& mark) override { m_mark = mark; }

  [[nodiscard]] ReportPages Pages() {
    if (m_h < 0 && !m_tops.empty()) {
      std::sort(m_tops.begin(), m_tops.end());
      m_tops.erase(std::unique(m_tops.begin(), m_tops.end()), m_tops.end());
      m_started = false;
      for (const int top : m_tops) NewLine(top);
      m_pages.starts.assign(m_pages.tops.size(), ReportMark{});
    }
    return std::move(m_pages);
  }

 private:
  struct Line {
    int top;
    ReportMark mark;  // the last mark before the line's first piece
  };

  void NewLine(int top) {
    if (!m_started) m_pages.tops = {std::min(0, top)};
    m_started = true;
    // Only the lines whose text reaches below this top can show on a page that begins here.
    m_recent.push_back({top, m_mark});
    while (m_recent.size() > 1 && std::int64_t{m_recent.front().top} + m_textReach <= top) m_recent.pop_front();
    const int pageTop = m_pages.tops.back();
    if (std::int64_t{top} + m_fontHeight > std::int64_t{pageTop} + m_pageHeight && top > pageTop) {
      m_pages.tops.push_back(top);
      m_pages.starts.push_back(m_recent.front().mark);
    }
  }

  int m_h;
  int m_textReach;   // how far below its top a line's text shows: its step, or its font's height when taller
  int m_fontHeight;  // the height of a line's text, which a page must hold (the font's, at least 1)
  int m_pageHeight;
  int m_y = 0;
  bool m_started = false;
  int m_lastTop = 0;
  ReportMark m_mark;
  std::deque<Line> m_recent;
  std::vector<int> m_tops;  // lines that go up, in the order drawn
  ReportPages m_pages;
};

}  // namespace

ReportPages PrintedReportPages(const CKauri14Doc& doc, const Surface& printer, int pageHeight) {
  if (!IsReportKind(doc.m_nKind) || pageHeight <= 0) return {};
  int h = 0;
  const Geometry g = DrawnGeometry(printer, 0, h);
  const FontMetrics m = printer.Metrics();
  PagingSink sink(h, std::max(h, m.height), std::max(1, m.height), pageHeight);
  ReportWalker(doc, g, sink, WalkOptions{nullptr, true, false}).Walk();
  return sink.Pages();
}

}  // namespace kauri
