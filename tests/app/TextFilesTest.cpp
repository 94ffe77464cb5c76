// Every reader of a user's text file, called as the application calls it: a file whose last line
// has no line end, as many editors save it, and a file that begins with the UTF-8 byte-order mark
// that a Windows editor writes, or holds it at the start of lines, as files joined together do,
// read as the plain file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "AppTestUtil.h"
#include "alignment/AlignmentRun.h"
#include "alignment/ScoreMatrix.h"
#include "app/FormCalcDistView.h"
#include "app/Kauri14Doc.h"
#include "app/Kauri14View.h"
#include "hgt/TransferNewick.h"
#include "platform/FileRead.h"
#include "platform/RecordingMainWindow.h"
#include "platform/RecordingSurface.h"
#include "sequences/CalculDistances.h"
#include "sequences/Resampling.h"
#include "sequences/SequencePipeline.h"
#include "tests/TextLines.h"

namespace kauri {
namespace {

using testing::StartedApp;
using testing::TempFolder;
using testing::WithCrLf;

const std::string kMark = "\xEF\xBB\xBF";

// Appends a blank and `value`.
template <class T>
void Add(std::string& out, const T& value) {
  std::ostringstream text;
  text << ' ' << value;
  out += text.str();
}

// What the application holds after a file was opened: its messages, matrices, sequence files
// and windows.
std::string Opened(const StartedApp& s) {
  std::ostringstream out;
  for (const std::string& m : s.ui.MessageTexts()) out << "message: " << m << "\n";
  for (const std::string& key : s.app.MatrixNameList) {
    const RegisteredMatrix* m = s.app.FindMatrix(key);
    out << "matrix of " << m->n << ":";
    for (const std::string& name : *m->names) out << " " << name;
    for (const double d : *m->matrix) out << " " << d;
    out << "\n";
  }
  for (const std::string& path : s.app.SequenceFileList.OpenPaths()) out << "sequences " << path << "\n";
  for (const auto& child : s.window.Children()) out << "window " << child.title << "\n";
  return out.str();
}

// File Open in the layout `format`.
std::string FileOpen(const std::string& path, int format) {
  StartedApp s;
  s.app.m_nDataFormat = format;
  s.FileOpen(path);
  return Opened(s);
}

std::string OpenNewick(const std::string& path) {
  StartedApp s;
  s.ui.QueueFileName(path);
  s.frame.RunCommand(cmd::kOpenNewickFile);
  std::string out = Opened(s);
  if (s.app.m_pMapDoc == nullptr) return out;
  const CKauri14Doc& doc = *s.app.m_pMapDoc;
  for (const std::string& name : *doc.m_pNames) Add(out, name);
  for (int k = 0; k < doc.m_nEdges; ++k) Add(out, (*doc.m_pEdgeLengths)[k]);
  return out;
}

// The rows of the text grid that File Open shows a sequence file in.
std::string TextGrid(const std::string& path) {
  StartedApp s;
  CFormCalcDistView view;
  view.OnInitialUpdate(path, s.ui);
  std::string out = Opened(s);
  for (int row = 0; row < view.RowCount(); ++row) out += view.CellText(row, 0) + "|";
  return out;
}

// The listing that stands for a matrix too large for its grid.
std::string Listing(const std::string& path) {
  StartedApp s;
  CKauri14Doc doc(s.app);
  doc.m_nKind = kKindLargeMatrix;
  doc.m_strDataPath = path;
  CKauri14View view(doc);
  RecordingViewHost host({800, 600});
  view.SetHost(&host);
  view.OnInitialUpdate();
  RecordingSurface surface;
  view.OnPaint(surface);
  view.SetHost(nullptr);
  std::string out = Opened(s);
  for (const DrawnPrimitive& p : surface.Primitives()) {
    if (p.kind == PrimitiveKind::Text) out += p.text + "|";
  }
  return out;
}

// The sequences of a PHYLIP file, read as the distance commands read it.
std::string PhylipSequences(const std::string& path) {
  RecordingUi ui;
  TextFileStream in(path);
  int n = 0, length = 0;
  std::string out;
  AlignedSequences data;
  bool nucleotide = true;
  if (ReadSequenceCounts(in, n, length, ui) == 0 && data.Allocate(n, length)) {
    CCalculDistances calc(ui, 1);
    if (calc.ReadPhylipSequences(in, data, n, length, nucleotide, kModelJukesCantor, false) == 0) {
      for (int i = 1; i <= n; ++i) {
        out += data.names[i] + ":";
        // Sites, or the distances of a file of no sites.
        if (length > 0) out += data.sequences[i].substr(1);
        for (int j = 1; length == 0 && j <= n; ++j) Add(out, data.matrix[i][j]);
        out += "|";
      }
    }
  }
  for (const std::string& m : ui.MessageTexts()) out += "message: " + m + "\n";
  return out;
}

// The first bootstrap replicate of a PHYLIP file, from a fixed seed.
std::string Replicate(const std::string& path) {
  TextFileStream in(path);
  ResampleRun run;
  run.clock = [] { return std::int64_t{1000000000}; };
  run.settings.resample_input_name = path;
  run.settings.resample_input = &in;
  run.settings.resample_use_bootstrap = true;
  if (resample_setup(run) != 0) return "message: " + run.error;
  if (resample_write_replicate(run) != 0) return "message: " + run.error;
  std::stringstream replicate;
  replicate << run.RewindOutput().rdbuf();
  return replicate.str();
}

// The sequences that the alignment reads from a file.
std::string AlignmentInput(const std::string& path) {
  alignment::AlignmentContext context;
  alignment::AlignmentState state(context);
  context.settings.infile = path;
  const int count = alignment::load_sequences(state);
  std::string out = state.report.engine_message.empty() ? "" : "message: " + state.report.engine_message + "\n";
  for (int i = 1; i <= count; ++i) {
    out += state.sequences.seq_names[i] + " ";
    for (int p = 1; p <= state.sequences.seq_lengths[i]; ++p) out += std::to_string(state.sequences.seq_codes[i][p]) + ",";
    out += "|";
  }
  return out;
}

std::string UserMatrix(const std::string& path) {
  alignment::PackedTable table;
  alignment::CodeXref xref{};
  alignment::EngineReport report;
  const int read = alignment::load_user_matrix_file(path, table, xref, report);
  std::string out = report.engine_message.empty() ? "" : "message: " + report.engine_message + "\n";
  out += std::to_string(read) + ":";
  for (const auto value : table) Add(out, value);
  return out;
}

std::string TransferTree(const std::string& path) {
  TransferNewickTree tree;
  std::string reason;
  if (ReadNewickFile(path, tree, reason) != 0) return "message: " + reason;
  std::string out = std::to_string(tree.n) + ":";
  for (const std::string& name : tree.names) Add(out, name);
  for (const double l : tree.lengths) Add(out, l);
  return out;
}

struct Reader {
  const char* what;
  std::string text;  // line ends LF, the last line ended
  std::function<std::string(const std::string& path)> read;
  // Reads the file whole before it parses it; the others parse it as they read it, and a read that
  // fails shows as a text cut short.
  bool readsWhole = true;
};

const std::string kSequences = "3 12\nalpha ACGTACGTAC GT\nbeta  ACGTTCGTAC GA\ngamma TCGTACGAAC GG\n";

std::vector<Reader> Readers() {
  const auto open = [](int format) { return [format](const std::string& path) { return FileOpen(path, format); }; };
  return {
      {"File Open, PHYLIP matrix", "3\na 0 1 2\nb 1 0 3\nc 2 3 0\n", open(kPhylip)},
      {"File Open, lower triangle", "1\n2 3\n", open(kLowerTriangle)},
      {"File Open, square matrix", "0 1 2\n1 0 3\n2 3 0\n", open(kSquare)},
      {"File Open, upper triangle", "1 2\n3\n", open(kUpperTriangle)},
      {"File Open, names and lower triangle", "a\nb 1\nc 2 3\n", open(kNamesLowerTriangle)},
      {"File Open, names and square matrix", "a 0 1 2\nb 1 0 3\nc 2 3 0\n", open(kNamesSquare)},
      {"File Open, names and upper triangle", "a\nb 1 2\nc 3\n", open(kNamesUpperTriangle)},
      {"File Open, PHYLIP sequences", kSequences, open(kPhylip)},
      {"the text grid of a sequence file", kSequences, TextGrid},
      {"the listing of a large matrix", "1 2\n3\n", Listing},
      {"Open a Newick Tree File", "((A:1,B:2):3,C:4,D:5);\n", OpenNewick},
      {"PHYLIP sequences, sequential", kSequences, PhylipSequences, false},
      {"PHYLIP sequences, interleaved", "2 8\na ACGT\nb ACGA\n\nTTTT\nGGGG\n", PhylipSequences, false},
      {"PHYLIP distances of a sequence file", "2 0\na 0 0.5\nb 0.5 0\n", PhylipSequences, false},
      {"bootstrap replicates", kSequences, Replicate, false},
      {"alignment input, EMBL/Swiss-Prot", "ID   SEQ1\nSQ   SEQUENCE\n     ACDEF\n//\nID   SEQ2\nSQ\n     ACDFF\n//\n",
       AlignmentInput},
      {"alignment input, PIR", ">P1;one\ntitle\nACDEF*\n>P1;two\ntitle\nACDFF*\n", AlignmentInput},
      {"alignment input, Pearson", ">one\nACGTAC\n>two\nACGTTC\n", AlignmentInput},
      {"alignment input, GDE", "%one\nACDEF\n%two\nACDFF\n", AlignmentInput},
      {"alignment input, ALN", "ALN W multiple sequence alignment\n\none ACDEF\ntwo ACDFF\n", AlignmentInput},
      {"alignment input, Pileup/MSF", "PileUp\n\n MSF: 5 ..\n\n//\n\none ACDEF\ntwo ACDFF\n", AlignmentInput},
      {"alignment input, RSF", "!!RICH_SEQUENCE 1.0\n..\n{\nname one\nsequence\nACDEF\n}\n{\nname two\nsequence\nACDFF\n}\n",
       AlignmentInput},
      {"user substitution matrix", "# a matrix of two residues\nA C *\nA 1 0 0\nC 0 1 0\n* 0 0 0\n", UserMatrix},
      {"the transfer methods' Newick file", "((A:1,B:2):3,C:4,D:5);\n", TransferTree},
  };
}

// Reads `bytes` through `reader` from a file of the same name each time, so that what the
// application shows of the path is alike.
std::string ReadBytes(const TempFolder& folder, const Reader& reader, const std::string& bytes) {
  return reader.read(folder.Write("input.txt", bytes));
}

TEST(TextFiles, EveryReaderTakesALastLineWithoutALineEnd) {
  TempFolder folder;
  for (const Reader& reader : Readers()) {
    for (const bool windows : {false, true}) {
      SCOPED_TRACE(std::string(reader.what) + (windows ? ", CR LF" : ""));
      const std::string text = windows ? WithCrLf(reader.text) : reader.text;
      const std::string plain = ReadBytes(folder, reader, text);
      ASSERT_FALSE(plain.empty());
      EXPECT_EQ(plain.find("message"), std::string::npos) << plain;
      EXPECT_EQ(ReadBytes(folder, reader, text.substr(0, text.size() - (windows ? 2 : 1))), plain);
    }
  }
}

// The bytes of files joined together, each saved with a mark: a mark at the start of every line,
// blank lines and the last line included.
std::string MarkEveryLine(const std::string& text) {
  std::string out = kMark;
  for (const char c : text) {
    out += c;
    if (c == '\n') out += kMark;
  }
  return out;
}

// A mark at the start of the file, or at the start of every line as in files joined together.
TEST(TextFiles, EveryReaderPassesOverAByteOrderMark) {
  TempFolder folder;
  for (const Reader& reader : Readers()) {
    for (const bool windows : {false, true}) {
      SCOPED_TRACE(std::string(reader.what) + (windows ? ", CR LF" : ""));
      const std::string text = windows ? WithCrLf(reader.text) : reader.text;
      const std::string plain = ReadBytes(folder, reader, text);
      ASSERT_FALSE(plain.empty());
      EXPECT_EQ(plain.find("message"), std::string::npos) << plain;
      EXPECT_EQ(ReadBytes(folder, reader, kMark + text), plain);
      EXPECT_EQ(ReadBytes(folder, reader, kMark + text.substr(0, text.size() - (windows ? 2 : 1))), plain);
      EXPECT_EQ(ReadBytes(folder, reader, MarkEveryLine(text)), plain);
    }
  }
}

// A folder, and a file whose read fails (the memory of the process from its start, where nothing
// is mapped): no reader takes either as an empty file, and each that reads a file whole says why.
TEST(TextFiles, EveryReaderRefusesAFolderOrAFileWhoseReadFails) {
  TempFolder folder;
  std::filesystem::create_directory(folder.Path("sub"));
  const std::pair<std::string, std::string> paths[] = {{folder.Path("sub"), "Is a directory."},
                                                       {"/proc/self/mem", "Input/output error."}};
  for (const Reader& reader : Readers()) {
    for (const auto& [path, reason] : paths) {
      SCOPED_TRACE(std::string(reader.what) + ", " + path);
      const std::string read = reader.read(path);
      EXPECT_NE(read.find("message: "), std::string::npos) << read;
      if (reader.readsWhole) {
        EXPECT_NE(read.find("\n" + reason), std::string::npos) << read;
      }
    }
  }
}

// The names and the uncorrected distances of a sequence file read from `in` after its counts, as
// the commands read it, and the messages shown.
std::string NamesAndDistances(std::istream& in) {
  RecordingUi ui;
  int n = 0, length = 0;
  AlignedSequences data;
  std::string out;
  if (ReadSequenceCounts(in, n, length, ui) == 0 && data.Allocate(n, length) &&
      ComputeSequenceDistances(in, data, n, length, kModelUncorrected, 1.0, 1, -1.0, false, ui, 1) == 0) {
    for (int i = 1; i <= n; ++i) out += "[" + data.names[i] + "]";
    for (int i = 1; i <= n; ++i)
      for (int j = i + 1; j <= n; ++j) Add(out, data.matrix[i][j]);
  }
  for (const std::string& m : ui.MessageTexts()) out += "\nmessage: " + m;
  return out;
}

std::string DistanceReader(const std::string& path) {
  TextFileStream in(path);
  return NamesAndDistances(in);
}

// The first replicate of a fixed seed, and what the distance reader makes of it.
std::string FirstReplicate(const std::string& path, bool bootstrap) {
  TextFileStream in(path);
  ResampleRun run;
  run.clock = [] { return std::int64_t{1000000000}; };
  run.settings.resample_input_name = path;
  run.settings.resample_input = &in;
  run.settings.resample_use_bootstrap = bootstrap;
  run.settings.resample_use_jackknife = !bootstrap;
  if (resample_setup(run) != 0 || resample_write_replicate(run) != 0) return "message: " + run.error;
  std::stringstream replicate;
  replicate << run.RewindOutput().rdbuf();
  return replicate.str() + NamesAndDistances(replicate.seekg(0));
}

// File Open, then uncorrected distances from the Sequence Model menu: the rows of the text grid,
// and the names and distances of the matrix written and opened.
std::string OpenedAndComputed(const std::string& path) {
  StartedApp s;
  s.app.m_nDataFormat = kPhylip;
  s.FileOpen(path);
  std::string out;
  if (const GridSource* grid = s.window.Children().empty() ? nullptr : s.window.Children().back().client->Grid())
    for (int row = 0; row < grid->RowCount(); ++row) out += grid->CellText(row, 0) + "|";
  const std::string target = path + "-distances.txt";
  s.ui.QueueDialog(RecordingUi::PressOk());
  s.ui.QueueFileName(target);
  s.frame.RunCommand(cmd::kSequenceModelFirst);
  for (const std::string& m : s.ui.MessageTexts()) out += "\nmessage: " + m;
  if (const RegisteredMatrix* m = s.app.FindMatrix(target)) {
    for (const std::string& name : *m->names) out += "[" + name + "]";
    for (const double d : *m->matrix) Add(out, d);
  }
  return out;
}

// R writes the count line with a blank before its end, other programs an option letter or a tab:
// whatever follows the two counts, the first name starts on the next line.
TEST(TextFiles, EverySequenceReaderEndsTheCountLineAtItsLineEnd) {
  const std::string sites = "AAAA ACGT\nBBBB ACGA\n";
  const struct {
    const char* what;
    std::function<std::string(const std::string&)> read;
    bool drawn;  // a replicate of the sites, whose distance is the draw's
    bool grid;   // the rows of the text grid come first
  } readers[] = {
      {"the distance reader", DistanceReader, false, false},
      {"bootstrap replicates", [](const std::string& path) { return FirstReplicate(path, true); }, true, false},
      {"jackknife replicates", [](const std::string& path) { return FirstReplicate(path, false); }, true, false},
      {"File Open and a Sequence Model command", OpenedAndComputed, false, true},
  };
  const char* const lines[] = {"2 4 ", "2 4  ", "2 4\t", "2 4 I", "2 4 \r", "2 4 I\r", "2 4 \t I "};
  TempFolder folder;
  for (const auto& [what, read, drawn, grid] : readers) {
    const std::string plain = read(folder.Write("input.phy", "2 4\n" + sites));
    SCOPED_TRACE(std::string(what) + ": " + plain);
    ASSERT_EQ(plain.find("message"), std::string::npos);
    ASSERT_NE(plain.find("[AAAA][BBBB]"), std::string::npos);
    if (!drawn) {
      EXPECT_NE(plain.find(" 0.25"), std::string::npos);
    }
    for (const char* line : lines) {
      SCOPED_TRACE(::testing::PrintToString(std::string(line)));
      const std::string got = read(folder.Write("input.phy", line + std::string("\n") + sites));
      if (grid) {
        // The grid shows the first line as it stands (a tab as a blank).
        std::string shown = line;
        for (char& c : shown)
          if (c == '\t') c = ' ';
        if (!shown.empty() && shown.back() == '\r') shown.pop_back();
        EXPECT_EQ(got, shown + plain.substr(plain.find('|')));
      } else {
        EXPECT_EQ(got, plain);
      }
    }
  }
}

}  // namespace
}  // namespace kauri
