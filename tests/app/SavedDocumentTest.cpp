// Saved documents (.kri): the round trip of every document kind, a map with its kept elements
// through Save As and File Open, the exact bytes of a small tree, the six older versions, a
// failed run, the fit of a map's window after the document, truncated and hostile files, and the
// Save, Save As, Open, recent-file and command line paths through the recording windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "AppTestUtil.h"
#include "app/CommandIds.h"
#include "app/Kauri14Doc.h"
#include "map/LigneHGT.h"
#include "map/Numero.h"
#include "platform/Archive.h"

// The largest single allocation since the last reset: a refused file must not ask for much.
namespace {
// Atomic because the replaced operator new serves every thread of the test program. ExpectRefused
// sets it to 0 just before a load and reads it straight after, so that what the expectations
// allocate does not count.
std::atomic<std::size_t> g_largestAllocation{0};

// The size is recorded before malloc is tried, so a request that fails counts as well. A size of 0
// asks for one byte, because malloc(0) may return null while operator new has to return a pointer
// or throw.
void* Allocate(std::size_t size) {
  std::size_t seen = g_largestAllocation.load(std::memory_order_relaxed);
  // A failed exchange loads the current value into seen, so the loop ends either when this size is
  // stored or when another thread has recorded one at least as large. The weak form may also fail
  // for no reason and is simply tried again.
  while (size > seen && !g_largestAllocation.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
}  // namespace

// The plain, array and sized forms are replaced together, so that memory from malloc always goes
// back to free. The forms with an alignment argument are left alone, so over-aligned allocations
// are not counted.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace kauri {
namespace {

using testing::StartedApp;
using testing::TempFolder;
using Bytes = std::vector<std::uint8_t>;

// Leaves Agathis 1, Wollemia 2, Pinus 3, Taxus 4, Araucaria 5 as the reader numbers them.
const char* const kFive = "((Agathis:0.05,Wollemia:0.06):0.03,Araucaria:0.09,(Pinus:0.12,Taxus:0.11):0.04);";

// A file written field by field, little-endian, as the format table lists them.
struct Builder {
  // Grows in call order. Each method appends and returns the builder, so a chain of calls reads in
  // the order of the fields in the file.
  Bytes bytes;
  Builder& I32(std::int32_t v) {
    // The value is made unsigned before the shift, so a negative number gives its two's complement
    // bytes: -1239 is 0xFFFFFB29 and is written 29 FB FF FF.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF));
    return *this;
  }
  Builder& U16(std::uint16_t v) {
    bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    return *this;
  }
  Builder& Byte(std::uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  // Copies the bit pattern and writes it low byte first, whatever the order of the machine: 1.0 is
  // 0x3FF0000000000000 and ends in F0 3F. NaN passes through as well, which the damaged files
  // below use.
  Builder& Dbl(double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>((bits >> (8 * i)) & 0xFF));
    return *this;
  }
  // One length byte, then the characters without a terminator. It holds for up to 254 characters:
  // a length byte of 255 announces a wider length, which the "huge string length" case writes by
  // hand.
  Builder& Str(const std::string& s) {
    bytes.push_back(static_cast<std::uint8_t>(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  // Fields 2 to 13.
  Builder& Head(int kind, int n, int E, char mapKind = 'H') {
    // Follows the tag: kind, map letter, internal labels 'O', proportional 'N', leaf names 1, run
    // mode 0, n, E and root 0. The line after it adds the edge, object and reticulation colours 3,
    // 2 and 6, which the test of the older tags expects back.
    I32(kind).Byte(static_cast<std::uint8_t>(mapKind)).Byte('O').Byte('N').I32(1).I32(0).I32(n).I32(E).I32(0);
    return I32(3).I32(2).I32(6);
  }
  // Field 14 as every command but the complete transfer writes it.
  Builder& NoCompleteTransfer() {
    // Criterion, scenario, the two root flags and the sub-tree constraint are -1; validation,
    // replicates and transfers found are 0. The tests write this block for the newer tags only:
    // files tagged -1234 to -1238 go on without it after the colours.
    for (int i = 0; i < 5; ++i) I32(-1);
    return I32(0).I32(0).I32(0);
  }
  // Fields 15 to 18 without elements.
  Builder& Display() { return I32(0).I32(1).I32(640).I32(480).Dbl(0.3); }
  // The three edges of a tree of three leaves around vertex 4.
  Builder& Edges3() { return I32(1).I32(4).Dbl(1.0).I32(2).I32(4).Dbl(2.0).I32(3).I32(4).Dbl(3.0); }
  // Input file, weight file, weight mode 2, exponent 0.5, method 4 and option 2. A failed run's
  // record ends here; in a finished report the statistics, the output choice and the tree
  // distances follow.
  Builder& WithoutResult() { return Str("in.txt").Str("w.txt").I32(2).Dbl(0.5).I32(4).I32(2); }
};

// Serialises in memory, without a file or a dialog. It changes the document in one respect:
// storing resets m_bRedrawPending to 0, which the round trip test checks.
Bytes SavedBytes(CKauri14Doc& doc) {
  Archive ar = Archive::ForStoring();
  EXPECT_TRUE(doc.Serialize(ar));
  return ar.Bytes();
}

// Joins the first four bytes, low byte first; the caller makes sure that there are four. The top
// byte is shifted as unsigned, since 0xFF shifted by 24 does not fit an int.
std::int32_t TagOf(const Bytes& b) {
  return static_cast<std::int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
}

// Binary mode keeps every byte as it is on disk. A file that cannot be opened gives an empty
// string, so callers check the size or compare the whole content.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string WriteBytes(const TempFolder& folder, const std::string& name, const Bytes& b) {
  return folder.Write(name, std::string(b.begin(), b.end()));
}

// The documents that the application holds, newest last.
CKauri14Doc* NewestDocument(StartedApp& s) {
  // Null when no document is open and also when the last one is of another class, so callers
  // assert on the result before they use it.
  if (s.app.Documents().empty()) return nullptr;
  return dynamic_cast<CKauri14Doc*>(s.app.Documents().back().get());
}

// A document of `kind` with distinct values in every field that the saved form carries: four
// objects, five tree edges and for kinds 3 and 4 one reticulation, validated supports, two
// transfers for the transfer kinds. `rootInGene` chooses which trees a kind-9 record carries.
void Fill(CKauri14Doc& d, int kind, int rootInGene = 1) {
  const int n = 4;
  // These two kinds have a sixth edge, the reticulation 3--1, after the five tree edges that every
  // kind gets.
  const bool reticulogram = kind == kKindReticulogramReport || kind == kKindReticulogramMap;
  d.m_nKind = kind;
  d.m_cMapKind = 'R';
  d.m_cInternalLabels = 'N';
  d.m_cProportional = 'O';
  d.m_bLeafNames = 0;
  d.m_nRunMode = reticulogram ? 1 : 0;
  d.m_nObjects = n;
  d.m_nEdges = reticulogram ? 6 : 5;
  d.m_nRoot = 6;
  d.m_nEdgeColor = 2;
  d.m_nObjectColor = 5;
  d.m_nReticulationColor = 7;
  d.m_bElementsStored = 0;
  d.m_bNewLayout = 1;
  d.m_ptLayoutSize = {731, 402};
  d.m_dZoom = -0.2;
  // The arrays hold six edges for every kind, while m_nEdges is 5 for all but the reticulograms.
  // The sixth is then surplus that must not come back, which is why ExpectSameSaved compares with
  // a Prefix of the original.
  d.m_pEdgeVertices = std::make_shared<std::vector<std::int32_t>>(
      std::vector<std::int32_t>{1, 5, 2, 5, 6, 3, 6, 4, 5, 6, 3, 1});
  d.m_pEdgeLengths = std::make_shared<std::vector<double>>(std::vector<double>{0.5, 1.25, 2.0, 3.5, 0.125, 0.75});
  // Supports are set for every kind but count as validated for the tree kinds alone; for the
  // others the reader has to leave m_pSupports null. With E = 5 there are E + 1 = 6 values.
  d.m_nValidation = kind == kKindTreeReport || kind == kKindTreeMap ? 1 : 0;
  d.m_nReplicates = 100;
  d.m_pSupports = std::make_shared<const std::vector<int>>(std::vector<int>{0, 10, 20, 30, 40, 50});
  // Odd kinds are reports: they carry the run's parameters, statistics and tree distances. Even
  // kinds are maps and must come back without the distances.
  if (kind % 2 == 1) {
    d.m_strInputFile = "conifers.phy";
    d.m_strWeightFile = "weights.txt";
    d.m_nWeightMode = 2;
    d.m_dExponentP = 1.5;
    d.m_nMethod = 4;
    d.m_nMwOption = 2;
    d.m_stats = FitStatistics{0.25, 0.0625, 0.5, 7.375};
    d.m_strOutputChoice = "SD+T";
    // Entry 0 holds n, and 4 * 3 / 2 = 6 distances follow, so 7 values belong to the saved form.
    // The eighth, 99.0, would show up if the whole vector were written.
    d.m_pTreeDistances = PackedDistances{4, 1.75, 5.5, 6.0, 5.75, 6.25, 5.5, 99.0};
  }
  if (kind == kKindReticulogramReport) {
    d.m_pReticulationLS = std::vector<double>{3.5, 1.5};
    d.m_pReticulationQ = std::vector<double>{0.75, 0.25};
  }
  d.m_nDataFormat = kNamesLowerTriangle;
  d.m_pNames = std::make_shared<const ObjectNames>(ObjectNames{"Agathis", "Wollemia", "Pinus", "Taxus"});
  d.m_nShownTransfer = -1;
  // The same values as Builder::NoCompleteTransfer writes. For the complete transfer they are
  // replaced at the end of this function.
  d.m_nHgtCriterion = d.m_nHgtScenario = d.m_bRootInSpecies = d.m_bRootInGene = d.m_bSubtreeConstraint = -1;
  d.m_nHgtValidation = d.m_nHgtReplicates = d.m_nTransfersFound = 0;
  if (kind < kKindPartialTransferReport) return;

  d.m_nK = 2;
  d.m_nRootEdgeA = 5;
  d.m_nRootEdgeB = 6;
  d.m_strOptimizationLevel = "MEDIUM";
  // K transfers take K + 1 records, 0 to K. ExpectSameSaved finds the edges and numbers of records
  // 0 to K - 1 and the moved vertices of records 1 to K, so the first and the last record come
  // back only in part.
  auto records = std::make_shared<std::vector<TransferRecord>>(3);
  for (int r = 0; r < 3; ++r) {
    TransferRecord& t = (*records)[static_cast<std::size_t>(r)];
    // Every field gets a value of its own in each record, so two swapped fields or records are
    // noticed. The fractions are multiples of 1/8 and exact in binary, which lets the comparison
    // ask for equality.
    t.edgeA1 = 10 * r + 1;
    t.edgeA2 = 10 * r + 2;
    t.edgeB1 = 10 * r + 3;
    t.edgeB2 = 10 * r + 4;
    t.attachA = r + 0.125;
    t.lengthA = r + 0.25;
    t.attachB = r + 0.375;
    t.lengthB = r + 0.5;
    t.relativeA = r + 0.625;
    t.relativeB = r + 0.75;
    t.leastSquares = r + 10.5;
    t.criterion = r + 20.5;
    t.support = 60 + r;
    t.movedVertex = 5 + r;
    // With n = 4 the buffers have 19 and 11 entries, of which the first 13 and 5 are filled, the
    // vertices of record 0 with 100 to 112. The rest stays 0 and is not compared, but the reader
    // must make buffers of the full size again.
    t.treeVertices.assign(4 * n + 3, 0);
    t.treeLengths.assign(2 * n + 3, 0.0);
    for (int i = 0; i < 4 * n - 3; ++i) t.treeVertices[static_cast<std::size_t>(i)] = 100 * (r + 1) + i;
    for (int i = 0; i < 2 * n - 3; ++i) t.treeLengths[static_cast<std::size_t>(i)] = r + i / 8.0;
  }
  (*records)[2].geneBootstrap = {91.5, 82.5, 73.5, 64.5, 55.5};
  d.m_pTransfers = records;
  if (kind == kKindCompleteTransferReport) {
    // The shown transfer, 1, differs from the number found, 2, so that the two reasons for a
    // record to carry its tree can be told apart. With rootInGene 0 records 1 and 2 both keep a
    // tree; with rootInGene 1 only record 1 does.
    d.m_nShownTransfer = 1;
    d.m_nHgtCriterion = 1;
    d.m_nHgtScenario = 0;
    d.m_bRootInSpecies = 0;
    d.m_bRootInGene = rootInGene;
    d.m_bSubtreeConstraint = 1;
    d.m_nHgtValidation = 1;
    d.m_nHgtReplicates = 50;
    d.m_nTransfersFound = 2;
  }
}

template <class T>
std::vector<T> Prefix(const std::vector<T>& v, long long count) {
  // Takes fewer than count elements when the vector is shorter, so a wrong length appears as a
  // failed comparison and not as a read past the end. The count must not be negative.
  return std::vector<T>(v.begin(), v.begin() + std::min<long long>(count, static_cast<long long>(v.size())));
}

// Every member that the saved form carries, as `a` was saved and `b` read it back.
void ExpectSameSaved(const CKauri14Doc& a, const CKauri14Doc& b) {
  const int n = a.m_nObjects, E = a.m_nEdges;
  EXPECT_EQ(b.m_nKind, a.m_nKind);
  EXPECT_EQ(b.m_cMapKind, a.m_cMapKind);
  EXPECT_EQ(b.m_cInternalLabels, a.m_cInternalLabels);
  EXPECT_EQ(b.m_cProportional, a.m_cProportional);
  EXPECT_EQ(b.m_nRunMode, a.m_nRunMode);
  EXPECT_EQ(b.m_nObjects, n);
  EXPECT_EQ(b.m_nEdges, E);
  EXPECT_EQ(b.m_nRoot, a.m_nRoot);
  EXPECT_EQ(b.m_nEdgeColor, a.m_nEdgeColor);
  EXPECT_EQ(b.m_nObjectColor, a.m_nObjectColor);
  EXPECT_EQ(b.m_nReticulationColor, a.m_nReticulationColor);
  EXPECT_EQ(b.m_nHgtCriterion, a.m_nHgtCriterion);
  EXPECT_EQ(b.m_nHgtScenario, a.m_nHgtScenario);
  EXPECT_EQ(b.m_bRootInSpecies, a.m_bRootInSpecies);
  EXPECT_EQ(b.m_bRootInGene, a.m_bRootInGene);
  EXPECT_EQ(b.m_bSubtreeConstraint, a.m_bSubtreeConstraint);
  EXPECT_EQ(b.m_nHgtValidation, a.m_nHgtValidation);
  EXPECT_EQ(b.m_nHgtReplicates, a.m_nHgtReplicates);
  EXPECT_EQ(b.m_nTransfersFound, a.m_nTransfersFound);
  EXPECT_EQ(b.m_bElementsStored, a.m_bElementsStored);
  EXPECT_EQ(b.m_bNewLayout, a.m_bNewLayout);
  EXPECT_EQ(b.m_ptLayoutSize, a.m_ptLayoutSize);
  EXPECT_EQ(b.m_dZoom, a.m_dZoom);
  // The tag tells only whether the run failed: -1 comes back as -1, and any other status comes
  // back as 1.
  EXPECT_EQ(b.m_nStatus, a.m_nStatus == -1 ? -1 : 1);
  EXPECT_EQ(b.m_bRedrawPending, 0);

  const int kind = a.m_nKind;
  if (kind >= kKindPartialTransferReport) {
    EXPECT_EQ(b.m_nK, a.m_nK);
    EXPECT_EQ(b.m_nRootEdgeA, a.m_nRootEdgeA);
    EXPECT_EQ(b.m_nRootEdgeB, a.m_nRootEdgeB);
    EXPECT_EQ(b.m_strOptimizationLevel, a.m_strOptimizationLevel);
    EXPECT_EQ(b.m_nShownTransfer, a.m_nShownTransfer);
    ASSERT_TRUE(b.m_pTransfers);
    // Asserted, not just expected, because the loop below indexes both vectors up to record K.
    ASSERT_EQ(b.m_pTransfers->size(), static_cast<std::size_t>(a.m_nK) + 1);
    for (int r = 0; r <= a.m_nK; ++r) {
      SCOPED_TRACE(r);
      const TransferRecord& x = (*a.m_pTransfers)[static_cast<std::size_t>(r)];
      const TransferRecord& y = (*b.m_pTransfers)[static_cast<std::size_t>(r)];
      // The last record has no edges or numbers in the file, so with K = 2 this compares records 0
      // and 1.
      if (r < a.m_nK) {
        EXPECT_EQ(std::vector<int>({y.edgeA1, y.edgeA2, y.edgeB1, y.edgeB2}),
                  std::vector<int>({x.edgeA1, x.edgeA2, x.edgeB1, x.edgeB2}));
        EXPECT_EQ(std::vector<double>({y.attachA, y.lengthA, y.attachB, y.lengthB, y.relativeA, y.relativeB,
                                       y.leastSquares, y.criterion}),
                  std::vector<double>({x.attachA, x.lengthA, x.attachB, x.lengthB, x.relativeA, x.relativeB,
                                       x.leastSquares, x.criterion}));
      }
      // Record 0 stands before the first transfer and has no moved vertex or support to compare.
      // Without validation of the transfers a support comes back as 0, whatever the original held.
      if (r >= 1) {
        EXPECT_EQ(y.movedVertex, x.movedVertex);
        EXPECT_EQ(y.support, a.m_nHgtValidation == 1 ? x.support : 0);
      }
      // A record keeps its tree if it is the shown one, or if it is the last one found in a
      // validated run whose gene root flag is 0. For the kinds where m_nShownTransfer is -1 and
      // validation is 0, no record does.
      const bool shown = r == a.m_nShownTransfer;
      const bool found = a.m_nHgtValidation == 1 && a.m_bRootInGene == 0 && r == a.m_nTransfersFound;
      if (shown || found) {
        EXPECT_EQ(y.treeVertices.size(), 4u * n + 3);
        EXPECT_EQ(y.treeLengths.size(), 2u * n + 3);
        EXPECT_EQ(Prefix(y.treeVertices, 4 * n - 3), Prefix(x.treeVertices, 4 * n - 3));
        EXPECT_EQ(Prefix(y.treeLengths, 2 * n - 3), Prefix(x.treeLengths, 2 * n - 3));
      } else {
        EXPECT_TRUE(y.treeVertices.empty());
      }
      if (a.m_nHgtValidation == 1 && r == a.m_nTransfersFound) {
        EXPECT_EQ(y.geneBootstrap, x.geneBootstrap);
      }
    }
  }

  // The run's parameters belong to the reports and to failed runs. A finished map does not have
  // them, so they are not compared for it.
  const bool odd = kind % 2 == 1;
  if (a.m_nStatus == -1 || odd) {
    EXPECT_EQ(b.m_strInputFile, a.m_strInputFile);
    EXPECT_EQ(b.m_strWeightFile, a.m_strWeightFile);
    EXPECT_EQ(b.m_nWeightMode, a.m_nWeightMode);
    EXPECT_EQ(b.m_dExponentP, a.m_dExponentP);
    EXPECT_EQ(b.m_nMethod, a.m_nMethod);
    EXPECT_EQ(b.m_nMwOption, a.m_nMwOption);
  }
  // A failed run ends with its parameters: there are no edges, names or distances to compare, and
  // the edge vertices must stay null, not become an empty vector.
  if (a.m_nStatus == -1) {
    EXPECT_FALSE(b.m_pEdgeVertices);
    return;
  }
  EXPECT_EQ(b.m_bLeafNames, a.m_bLeafNames);
  EXPECT_EQ(b.m_nValidation, a.m_nValidation);
  if (a.m_nValidation != 0) {
    EXPECT_EQ(b.m_nReplicates, a.m_nReplicates);
    ASSERT_TRUE(b.m_pSupports);
    EXPECT_EQ(*b.m_pSupports, Prefix(*a.m_pSupports, E + 1));
  } else {
    EXPECT_FALSE(b.m_pSupports);
  }
  ASSERT_TRUE(b.m_pEdgeVertices && b.m_pEdgeLengths);
  // Two vertex numbers and one length for each edge. The vectors read back must have exactly these
  // sizes, so surplus entries of the original fail the test if they were saved.
  EXPECT_EQ(*b.m_pEdgeVertices, Prefix(*a.m_pEdgeVertices, 2 * E));
  EXPECT_EQ(*b.m_pEdgeLengths, Prefix(*a.m_pEdgeLengths, E));
  if (odd) {
    EXPECT_EQ(b.m_stats.leastSquares, a.m_stats.leastSquares);
    EXPECT_EQ(b.m_stats.meanDeviation, a.m_stats.meanDeviation);
    EXPECT_EQ(b.m_stats.maxDeviation, a.m_stats.maxDeviation);
    EXPECT_EQ(b.m_stats.totalLength, a.m_stats.totalLength);
    EXPECT_EQ(b.m_strOutputChoice, a.m_strOutputChoice);
    ASSERT_TRUE(b.m_pTreeDistances);
    // For n = 4 this is 4 * 3 / 2 + 1 = 7 values, the leading n among them.
    EXPECT_EQ(*b.m_pTreeDistances, Prefix(*a.m_pTreeDistances, n * (n - 1) / 2 + 1));
  } else {
    EXPECT_FALSE(b.m_pTreeDistances);
  }
  if (kind == kKindReticulogramReport) {
    EXPECT_EQ(b.m_pReticulationLS, a.m_pReticulationLS);
    EXPECT_EQ(b.m_pReticulationQ, a.m_pReticulationQ);
  }
  EXPECT_EQ(b.m_nDataFormat, a.m_nDataFormat);
  ASSERT_TRUE(b.m_pNames);
  EXPECT_EQ(*b.m_pNames, *a.m_pNames);
}

// A document read from `bytes` by the application, or null when it refused them.
CKauri14Doc* Load(StartedApp& s, const Bytes& bytes) { return s.app.OpenSavedDocument("/nowhere/x.kri", bytes); }

TEST(SavedDocument, EveryKindReadsBackEveryFieldItWrote) {
  // One row for each document to build. The value rootInGene matters to Fill for kind 9 alone,
  // which therefore appears with both 1 and 0; a status of -1 makes the document a failed run.
  struct Case {
    int kind;
    int rootInGene;
    int status;
  };
  const Case cases[] = {{1, -1, 1}, {2, -1, 1}, {3, -1, 1}, {4, -1, 1}, {5, -1, 1}, {6, -1, 1}, {7, -1, 1},
                        {8, -1, 1}, {9, 1, 1},  {9, 0, 1},  {1, -1, -1}, {7, -1, -1}, {9, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " rootInGene " << c.rootInGene << " status " << c.status);
    StartedApp s;
    CKauri14Doc* original = s.app.NewDocument<CKauri14Doc>();
    Fill(*original, c.kind, c.rootInGene);
    original->m_nStatus = c.status;
    // Raised so that the checks after saving and after loading can show that the flag is lowered
    // by the one and not brought back by the other.
    original->m_bRedrawPending = 1;
    const Bytes saved = SavedBytes(*original);
    EXPECT_EQ(TagOf(saved), c.status == -1 ? -1240 : -1239);
    EXPECT_EQ(original->m_bRedrawPending, 0);
    // Loaded into the application that still holds the original, so both documents are alive for
    // the comparison.
    CKauri14Doc* back = Load(s, saved);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(s.ui.Messages().empty());
    ExpectSameSaved(*original, *back);
    // What was read is what is written again; a failed run takes no leaf-names flag.
    Bytes again = SavedBytes(*back);
    ASSERT_EQ(again.size(), saved.size());
    // The leaf-names flag lies after the tag (4 bytes), the kind (4) and three letters (3), in
    // bytes 11 to 14. A failed run does not restore it, so the first file's bytes are put there
    // before the two files are compared.
    if (c.status == -1) std::copy(saved.begin() + 11, saved.begin() + 15, again.begin() + 11);
    EXPECT_EQ(again, saved);
  }
}

// The window of a Newick tree, laid out, zoomed out and recoloured.
struct PaintedMap {
  // The order matters: the file name is queued before the command that asks for it, and the window
  // is painted once to lay the map out and again after the zoom and the colour change. Saving then
  // finds elements to store, a zoom of -0.1, edge colour 5 and a modified document.
  PaintedMap() {
    s.ui.QueueFileName(folder.Write("tree.new", kFive));
    s.frame.RunCommand(cmd::kOpenNewickFile);
    doc = s.app.m_pMapDoc;
    window = doc->Window();
    s.window.Paint(window);
    s.frame.RunCommand(cmd::kZoomOut);
    s.frame.RunCommand(cmd::kEdgeColorFirst + 5);
    s.window.Paint(window);
  }
  // Declared before the application, so it is made first and destroyed last: the folder lasts as
  // long as the application that has files in it.
  TempFolder folder;
  StartedApp s;
  CKauri14Doc* doc = nullptr;
  int window = 0;
};

void ExpectSameElements(const CElementList& a, const CElementList& b) {
  // A difference in length stops the comparison here, since the loop indexes both lists by the
  // positions of the first.
  ASSERT_EQ(b.size(), a.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    // Compares the characters of the names; EXPECT_EQ on C strings would compare their addresses.
    EXPECT_STREQ(b[i]->ArchiveClassName(), a[i]->ArchiveClassName());
    EXPECT_EQ(b[i]->GetId(), a[i]->GetId());
    EXPECT_EQ(b[i]->GetStartPoint(), a[i]->GetStartPoint());
    EXPECT_EQ(b[i]->GetEndPoint(), a[i]->GetEndPoint());
    EXPECT_EQ(b[i]->GetBounds(), a[i]->GetBounds());
    EXPECT_EQ(b[i]->GetFromVertex(), a[i]->GetFromVertex());
    EXPECT_EQ(b[i]->GetToVertex(), a[i]->GetToVertex());
    // Relinked by vertex numbers after the load, as after the layout.
    EXPECT_EQ(b[i]->GetLabel() != nullptr, a[i]->GetLabel() != nullptr);
    // Only number labels have a text and a vertex. The element at the same place in the other list
    // must then be one too before its members are read.
    if (const auto* label = dynamic_cast<const CNumero*>(a[i])) {
      const auto* read = dynamic_cast<const CNumero*>(b[i]);
      ASSERT_NE(read, nullptr);
      EXPECT_EQ(read->GetText(), label->GetText());
      EXPECT_EQ(read->GetVertex(), label->GetVertex());
    }
  }
}

TEST(SavedDocument, AMapKeepsItsElementsThroughSaveAsAndFileOpen) {
  PaintedMap m;
  // Makes sure that there are kept elements at all; the comparisons further down would also pass
  // with two empty lists.
  ASSERT_EQ(m.doc->m_bElementsStored, 1);
  ASSERT_FALSE(m.doc->Elements().Empty());
  EXPECT_TRUE(m.doc->IsModified());
  const std::string path = m.folder.Path("conifers.kri");
  m.s.ui.QueueFileName(path);
  m.s.frame.RunCommand(cmd::kFileSaveAs);
  EXPECT_TRUE(m.s.ui.Messages().empty());
  EXPECT_EQ(m.doc->GetPathName(), path);
  EXPECT_EQ(m.doc->GetTitle(), "conifers.kri");
  EXPECT_EQ(m.s.window.Find(m.window)->title, "conifers.kri");
  EXPECT_FALSE(m.doc->IsModified());
  ASSERT_FALSE(m.s.app.RecentFiles().Paths().empty());
  EXPECT_EQ(m.s.app.RecentFiles().Paths().front(), path);
  const std::string text = ReadFile(path);
  ASSERT_GE(text.size(), 4u);
  EXPECT_EQ(TagOf(Bytes(text.begin(), text.end())), -1239);

  // Opening a file whose document is still open gives a second document, so the original stays at
  // hand to be compared.
  m.s.FileOpen(path);
  EXPECT_TRUE(m.s.ui.Messages().empty());
  CKauri14Doc* back = NewestDocument(m.s);
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back, m.doc);
  EXPECT_EQ(back->GetTitle(), "conifers.kri");
  EXPECT_EQ(back->GetPathName(), path);
  EXPECT_EQ(m.s.window.ActiveChildWindow(), back->Window());
  EXPECT_FALSE(back->IsModified());
  // The original's arrays may be longer than its edges need, so only 2E vertex numbers and E
  // lengths are expected back.
  EXPECT_EQ(*back->m_pEdgeVertices, Prefix(*m.doc->m_pEdgeVertices, 2 * m.doc->m_nEdges));
  EXPECT_EQ(*back->m_pEdgeLengths, Prefix(*m.doc->m_pEdgeLengths, m.doc->m_nEdges));
  EXPECT_EQ(back->m_nEdgeColor, 5);
  EXPECT_EQ(back->m_nObjectColor, m.doc->m_nObjectColor);
  EXPECT_EQ(back->m_ptLayoutSize, m.doc->m_ptLayoutSize);
  EXPECT_DOUBLE_EQ(back->m_dZoom, -0.1);
  // A new layout would replace the elements that were read. With 0 here the paint below has to
  // draw the kept ones, and the flag and the number of edges are checked again after it.
  EXPECT_EQ(back->m_bNewLayout, 0);
  EXPECT_EQ(*back->m_pNames, *m.doc->m_pNames);
  ExpectSameElements(m.doc->Elements().EdgeElements(), back->Elements().EdgeElements());
  ExpectSameElements(m.doc->Elements().LabelElements(), back->Elements().LabelElements());
  EXPECT_TRUE(back->Elements().ReticulationElements().empty());
  EXPECT_TRUE(back->Elements().TransferElements().empty());

  // The reopened window draws the kept map without a new layout.
  const std::size_t edges = back->Elements().EdgeElements().size();
  auto surface = m.s.window.Paint(back->Window());
  ASSERT_NE(surface, nullptr);
  EXPECT_FALSE(surface->PrimitivesOf(PrimitiveKind::LineTo).empty());
  EXPECT_EQ(back->m_bNewLayout, 0);
  EXPECT_EQ(back->Elements().EdgeElements().size(), edges);
}

TEST(SavedDocument, TheBytesOfASmallTreeMap) {
  TempFolder folder;
  StartedApp s;
  s.ui.QueueFileName(folder.Write("three.new", "(A:1,B:2,C:3);"));
  s.frame.RunCommand(cmd::kOpenNewickFile);
  CKauri14Doc* doc = s.app.m_pMapDoc;
  ASSERT_NE(doc, nullptr);
  // Set by hand so that the expected 'N' does not depend on a default. The window is not painted
  // in this test, so the file says 0 elements stored, 1 for a new layout and a layout size of 0,
  // and ends with the names, without a window fit.
  doc->m_cInternalLabels = 'N';
  const std::string path = folder.Path("three.kri");
  s.ui.QueueFileName(path);
  s.frame.RunCommand(cmd::kFileSave);  // no file yet: Save asks as Save As does
  const Bytes expected = {
      0x29, 0xFB, 0xFF, 0xFF,                          // tag -1239
      0x02, 0x00, 0x00, 0x00,                          // kind 2
      0x48, 0x4E, 0x4F,                                // 'H', internal labels 'N', proportional 'O'
      0x01, 0x00, 0x00, 0x00,                          // leaf names
      0x00, 0x00, 0x00, 0x00,                          // run mode
      0x03, 0x00, 0x00, 0x00,                          // n
      0x03, 0x00, 0x00, 0x00,                          // E
      0x01, 0x00, 0x00, 0x00,                          // root
      0x01, 0x00, 0x00, 0x00,                          // edge colour
      0x00, 0x00, 0x00, 0x00,                          // object colour
      0x04, 0x00, 0x00, 0x00,                          // reticulation colour
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // transfer criterion, scenario
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // root in species, in gene
      0xFF, 0xFF, 0xFF, 0xFF,                          // sub-tree constraint
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // transfer validation, replicates
      0x00, 0x00, 0x00, 0x00,                          // transfers found
      0x00, 0x00, 0x00, 0x00,                          // elements stored
      0x01, 0x00, 0x00, 0x00,                          // new layout
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // layout size
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // zoom 0.0
      0x00, 0x00, 0x00, 0x00,                          // validation
      0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,  // edge 1: 1--4
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,  //   1.0
      0x02, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,  // edge 2: 2--4
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40,  //   2.0
      0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,  // edge 3: 3--4
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x40,  //   3.0
      0x04, 0x00, 0x00, 0x00,                          // DataFormat 4
      0x01, 'A', 0x01, 'B', 0x01, 'C',                 // the names
  };
  const std::string text = ReadFile(path);
  // Compares whole vectors, so a byte more after the last name fails as surely as a wrong one.
  EXPECT_EQ(Bytes(text.begin(), text.end()), expected);
}

TEST(SavedDocument, OlderVersionsReadTheirOwnFields) {
  // -1234: no DataFormat, the objects named "1" to "n".
  {
    StartedApp s;
    Builder b;
    b.I32(-1234).Head(1, 3, 3).Edges3().WithoutResult();
    // Four statistics, the output choice, then the distances with n in front. They are the path
    // lengths through vertex 4 for edges of 1, 2 and 3: 1 + 2 = 3, 1 + 3 = 4 and 2 + 3 = 5.
    b.Dbl(1).Dbl(2).Dbl(3).Dbl(4).Str("S+T").Dbl(3).Dbl(3).Dbl(4).Dbl(5);
    CKauri14Doc* d = Load(s, b.bytes);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_nStatus, 1);
    EXPECT_EQ(d->m_nDataFormat, 0);
    EXPECT_EQ(*d->m_pNames, (ObjectNames{"1", "2", "3"}));
    EXPECT_EQ(d->m_nValidation, 0);
    EXPECT_EQ(d->m_strInputFile, "in.txt");
    EXPECT_EQ(d->m_strOutputChoice, "S+T");
    EXPECT_EQ(*d->m_pTreeDistances, (PackedDistances{3, 3, 4, 5}));
    EXPECT_EQ(d->m_nEdgeColor, 3);
    EXPECT_EQ(d->m_nReticulationColor, 6);
    // What this old form does not hold takes the value of a document without it: -1 for the
    // transfer criterion, no stored elements, and a layout still to be made.
    EXPECT_EQ(d->m_nHgtCriterion, -1);
    EXPECT_EQ(d->m_bElementsStored, 0);
    EXPECT_EQ(d->m_bNewLayout, 1);
  }
  // -1235: DataFormat and names; names are read only for a layout with names, and a name of 20
  // to 50 characters is kept whole.
  for (const int format : {1, 4}) {
    SCOPED_TRACE(format);
    StartedApp s;
    Builder b;
    // The three names are in the bytes for both formats. Format 1 does not take them, so the
    // objects are numbered; format 4 takes them, the one of 25 characters included.
    b.I32(-1235).Head(2, 3, 3).Edges3().I32(format).Str("Agathis").Str("Wollemia_nobilis_from_NSW").Str("Pinus");
    CKauri14Doc* d = Load(s, b.bytes);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_nDataFormat, format);
    EXPECT_EQ(*d->m_pNames, format == 4 ? (ObjectNames{"Agathis", "Wollemia_nobilis_from_NSW", "Pinus"})
                                        : (ObjectNames{"1", "2", "3"}));
  }
  // -1236: a failed run.
  {
    StartedApp s;
    Builder b;
    // The tags -1236, -1238 and -1240 mark failed runs. The record goes from the colours straight
    // to the run's parameters and stops there.
    b.I32(-1236).Head(1, 3, 3).WithoutResult();
    CKauri14Doc* d = Load(s, b.bytes);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_nStatus, -1);
    EXPECT_EQ(d->m_nWeightMode, 2);
    EXPECT_EQ(d->m_dExponentP, 0.5);
    EXPECT_EQ(d->m_nMethod, 4);
    EXPECT_EQ(d->m_nMwOption, 2);
    EXPECT_FALSE(d->m_pEdgeVertices);
  }
  // -1237 of kind 8: the display block, transfers without trees, and element records without
  // their link field (a branch, and an arrow without its score text).
  {
    StartedApp s;
    Builder b;
    b.I32(-1237).Head(8, 3, 3).I32(1).I32(0).I32(640).I32(480).Dbl(0.3);  // elements stored
    // One transfer, the root edge 4--1 and the optimisation level.
    b.I32(1).I32(4).I32(1).Str("LOW");
    // Record 0: the four edge vertices, then eight numbers beginning with the least squares (0.5)
    // and the criterion (0.25) and ending with relativeB (0.7). Each number is different, so a
    // shifted field is seen.
    b.I32(1).I32(4).I32(2).I32(4).Dbl(0.5).Dbl(0.25).Dbl(0.1).Dbl(0.2).Dbl(0.3).Dbl(0.4).Dbl(0.6).Dbl(0.7);
    // The part that both element kinds share: the id, eight coordinates, the vertices it runs from
    // and to, then zeros. The captured builder is appended to, so each call has to stand where the
    // element belongs in the file.
    auto element = [&](int id, int from, int to) {
      b.I32(id).I32(10).I32(20).I32(110).I32(120).I32(10).I32(20).I32(110).I32(120).I32(from).I32(to);
      b.I32(0).I32(0).I32(0).I32(0).U16(0);
    };
    // The edge list: a count of 1, then 0xFFFF for a class not met before in the file, a 1, the
    // length of the class name and its letters. The element's own data follows.
    b.U16(1).U16(0xFFFF).U16(1).U16(6).Byte('C').Byte('L').Byte('i').Byte('g').Byte('n').Byte('e');
    element(7, 4, 1);
    // Two empty lists, labels and reticulations, come before the list of transfers, which holds
    // one arrow. Its class is new to the file too, so it is introduced with its name in the same
    // way.
    b.U16(0).U16(0).U16(1).U16(0xFFFF).U16(1).U16(9);
    for (char c : std::string("CLigneHGT")) b.Byte(static_cast<std::uint8_t>(c));
    element(8, 0, 0);
    // The arrow's own data: a transfer in the same layout as the record above, then a number and
    // the text "1". This older form ends there, so the score text has to come back empty.
    b.I32(1).I32(4).I32(2).I32(4).Dbl(0.5).Dbl(0.25).Dbl(0.1).Dbl(0.2).Dbl(0.3).Dbl(0.4).Dbl(0.6).Dbl(0.7);
    b.Dbl(0).Str("1");
    b.Edges3().I32(4).Str("A").Str("B").Str("C");
    CKauri14Doc* d = Load(s, b.bytes);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_bElementsStored, 1);
    EXPECT_EQ(d->m_ptLayoutSize, (Point{640, 480}));
    EXPECT_DOUBLE_EQ(d->m_dZoom, 0.3);
    EXPECT_EQ(d->m_nK, 1);
    EXPECT_EQ(d->m_nRootEdgeA, 4);
    EXPECT_EQ(d->m_strOptimizationLevel, "LOW");
    ASSERT_EQ(d->m_pTransfers->size(), 2u);
    EXPECT_EQ((*d->m_pTransfers)[0].edgeB2, 4);
    EXPECT_EQ((*d->m_pTransfers)[0].leastSquares, 0.5);
    EXPECT_EQ((*d->m_pTransfers)[0].relativeB, 0.7);
    EXPECT_TRUE((*d->m_pTransfers)[0].treeVertices.empty());
    EXPECT_EQ(d->m_nShownTransfer, -1);
    ASSERT_EQ(d->Elements().EdgeElements().size(), 1u);
    EXPECT_EQ(d->Elements().EdgeElements()[0]->GetId(), 7);
    EXPECT_EQ(d->Elements().EdgeElements()[0]->GetToVertex(), 1);
    EXPECT_TRUE(d->Elements().LabelElements().empty());
    ASSERT_EQ(d->Elements().TransferElements().size(), 1u);
    const auto* arrow = dynamic_cast<const CLigneHGT*>(d->Elements().TransferElements()[0]);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->GetNumberText(), "1");
    EXPECT_EQ(arrow->GetScoreText(), "");
    EXPECT_EQ(*d->m_pNames, (ObjectNames{"A", "B", "C"}));
  }
  // -1238 of kind 7: a failed transfer run keeps its records.
  {
    StartedApp s;
    Builder b;
    // In a failed transfer run the display block and the transfer records come before the run's
    // parameters, so they can still be read.
    b.I32(-1238).Head(7, 3, 3).Display().I32(1).I32(4).I32(1).Str("HIGH");
    b.I32(1).I32(4).I32(2).I32(4).Dbl(0.5).Dbl(0.25).Dbl(0.1).Dbl(0.2).Dbl(0.3).Dbl(0.4).Dbl(0.6).Dbl(0.7);
    b.WithoutResult();
    CKauri14Doc* d = Load(s, b.bytes);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_nStatus, -1);
    EXPECT_EQ(d->m_strOptimizationLevel, "HIGH");
    EXPECT_EQ((*d->m_pTransfers)[0].criterion, 0.25);
    EXPECT_EQ(d->m_strInputFile, "in.txt");
  }
  // -1237 of kind 9: no per-record trees, bootstrap data, moved vertices nor validation of trees.
  {
    StartedApp s;
    Builder b;
    b.I32(-1237).Head(9, 3, 3).Display().I32(1).I32(4).I32(5).Str("NONE");
    b.I32(1).I32(4).I32(2).I32(4).Dbl(0.5).Dbl(0.25).Dbl(0.1).Dbl(0.2).Dbl(0.3).Dbl(0.4).Dbl(0.6).Dbl(0.7);
    // The total length, 6.0, is the sum of the edges 1 + 2 + 3. No validation field stands between
    // the records and the edges in this form, and the reader must take it as 0.
    b.Edges3().WithoutResult().Dbl(1.5).Dbl(0.5).Dbl(1.0).Dbl(6.0).Str("S+T");
    b.Dbl(3).Dbl(3.0).Dbl(4.0).Dbl(5.0).I32(3).Str("A").Str("B").Str("C");
    CKauri14Doc* d = Load(s, b.bytes);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_nStatus, 1);
    EXPECT_EQ(d->m_nK, 1);
    EXPECT_EQ(d->m_nRootEdgeB, 5);
    EXPECT_EQ(d->m_nValidation, 0);
    EXPECT_EQ(d->m_nHgtValidation, 0);
    EXPECT_EQ(d->m_nShownTransfer, -1);
    // One transfer in the file makes two records in memory; the second has nothing of its own here
    // and keeps its defaults, such as a moved vertex of 0.
    ASSERT_EQ(d->m_pTransfers->size(), 2u);
    for (const TransferRecord& t : *d->m_pTransfers) {
      EXPECT_TRUE(t.treeVertices.empty() && t.treeLengths.empty() && t.geneBootstrap.empty());
    }
    EXPECT_EQ((*d->m_pTransfers)[1].movedVertex, 0);
    EXPECT_EQ((*d->m_pTransfers)[0].relativeB, 0.7);
    EXPECT_EQ(d->m_stats.totalLength, 6.0);
    EXPECT_EQ(d->m_strOutputChoice, "S+T");
    EXPECT_EQ(*d->m_pTreeDistances, (PackedDistances{3, 3.0, 4.0, 5.0}));
    EXPECT_EQ(*d->m_pNames, (ObjectNames{"A", "B", "C"}));
  }
}

// A small valid file of the newest form, with elements: the base of the damaged ones.
Bytes MapFile() {
  // The bytes are a copy, so they outlive the application and the folder that end with this
  // function. The window was painted, so the file has both stored elements and a window fit at its
  // end.
  PaintedMap m;
  return SavedBytes(*m.doc);
}

// Expects an application without open documents: a caller that loaded a good file closes its
// window first, or the two checks for emptiness fail. A refusal means a null result, the one
// message, and no document or window left behind.
void ExpectRefused(StartedApp& s, const Bytes& bytes) {
  s.ui.Clear();
  g_largestAllocation = 0;
  CKauri14Doc* d = Load(s, bytes);
  // Read before the first expectation, because the texts and vectors built for the checks go
  // through the counting operator new as well.
  const std::size_t largest = g_largestAllocation;
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(s.ui.MessageTexts(), std::vector<std::string>{"Bad file format"});
  EXPECT_TRUE(s.app.Documents().empty());
  EXPECT_TRUE(s.window.Children().empty());
  // One MiB is far above what these small files need and far below what their false counts would
  // ask for: the 1999001 distances of one case alone take almost 16 million bytes.
  EXPECT_LT(largest, 1u << 20);
}

// Where the fit of the map's window begins in a saved file: at its mark "KFIT", after the
// document.
std::size_t WindowFitStart(const Bytes& file) {
  // Searches for the last occurrence, so the same four letters inside the document, in a name for
  // example, do not mislead it. Without the mark it returns the file's size, which callers rule
  // out with ASSERT_LT.
  const Bytes mark{'K', 'F', 'I', 'T'};
  const auto at = std::find_end(file.begin(), file.end(), mark.begin(), mark.end());
  return static_cast<std::size_t>(at - file.begin());
}

// A file cut anywhere is refused, but where the document ends and the window's fit begins: that
// is the whole document, which opens without the fit.
TEST(SavedDocument, EveryTruncationOfAFileIsRefused) {
  const Bytes whole = MapFile();
  // Guards against a file too short to contain elements, for which the loop would prove little.
  ASSERT_GT(whole.size(), 500u);
  const std::size_t documentEnd = WindowFitStart(whole);
  ASSERT_LT(documentEnd, whole.size());
  StartedApp s;
  // Tries every proper prefix, the empty file included; the whole file is opened after the loop.
  for (std::size_t size = 0; size < whole.size(); ++size) {
    SCOPED_TRACE(size);
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    if (size == documentEnd) {
      const CKauri14Doc* d = Load(s, cut);
      ASSERT_NE(d, nullptr);
      EXPECT_FALSE(d->m_windowFit.has_value());
      // Takes the document away with its window, since ExpectRefused wants none open for the next
      // size.
      s.window.CloseChildWindow(d->Window());
      continue;
    }
    ExpectRefused(s, cut);
    // Stops at the first failure, which would otherwise be repeated for most of the sizes that
    // follow.
    if (::testing::Test::HasFailure()) break;
  }
  const CKauri14Doc* d = Load(s, whole);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->m_windowFit.has_value());
}

// After the document, a map's file holds how its window had fitted the map, as written: the
// client size, the fit scale, the edited flag, the window's refits and way of fitting, and the
// labels its fit saw away from their places. The names come before it even where the reader does
// not take them (a matrix read without names).
TEST(SavedDocument, AMapsFileEndsWithItsWindowsFit) {
  for (const int format : {4, 1}) {
    SCOPED_TRACE(format);
    PaintedMap m;
    m.doc->m_nDataFormat = format;
    // Wollemia's text dragged away, then zoomed out once more: the fit takes it in where it is.
    const CNumero* label = nullptr;
    for (const CElement* e : m.doc->Elements().LabelElements()) {
      const auto* candidate = dynamic_cast<const CNumero*>(e);
      if (candidate != nullptr && candidate->GetVertex() == 2) label = candidate;
    }
    ASSERT_NE(label, nullptr);
    // Map coordinates times the sum of fit scale and zoom give window pixels. The 2 added to each
    // moves the press from the corner of the text to a point inside it.
    const double s = m.doc->m_dFitScale + m.doc->m_dZoom;
    const Point at{static_cast<int>(label->GetShownStartPoint().x * s) + 2,
                   static_cast<int>(label->GetShownStartPoint().y * s) + 2};
    m.s.window.Mouse(m.window, {MouseAction::LeftDown, at, true});
    // The drag is 30 by 20 in window pixels. The distance the label moved is in map units, so it
    // is read from the label below and not assumed.
    m.s.window.Mouse(m.window, {MouseAction::Move, at + Size{30, 20}, true});
    m.s.window.Mouse(m.window, {MouseAction::LeftUp, at + Size{30, 20}, false});
    m.s.window.Paint(m.window);
    m.s.frame.RunCommand(cmd::kZoomOut);
    m.s.window.Paint(m.window);
    const Size away = label->GetShownStartPoint() - label->GetStartPoint();
    ASSERT_NE(away, (Size{0, 0}));

    const Bytes file = SavedBytes(*m.doc);
    // The expected end of the file, built apart from the code under test: the mark, the client
    // size, the scale, edited 1, no window flags, and one label with its id and its distance from
    // its place.
    Builder fit;
    fit.Byte('K').Byte('F').Byte('I').Byte('T').I32(800).I32(600).Dbl(m.doc->m_dFitScale).I32(1).I32(0);
    fit.I32(1).I32(label->GetId()).I32(away.cx).I32(away.cy);
    ASSERT_GT(file.size(), fit.bytes.size());
    EXPECT_EQ(Bytes(file.end() - static_cast<std::ptrdiff_t>(fit.bytes.size()), file.end()), fit.bytes);

    CKauri14Doc* back = Load(m.s, file);
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(back->m_windowFit.has_value());
    MapWindowFit expected;
    expected.client = {800, 600};
    expected.scale = m.doc->m_dFitScale;
    expected.edited = true;
    expected.fittedLabels = {{label->GetId(), away}};
    EXPECT_EQ(*back->m_windowFit, expected);
    EXPECT_EQ(back->m_dFitScale, m.doc->m_dFitScale);
    EXPECT_EQ(back->m_bMapEdited, 1);
    // Under format 1 the names are in the file but are not taken, so the five leaves come back as
    // numbers.
    EXPECT_EQ(*back->m_pNames, format == 4 ? *m.doc->m_pNames : (ObjectNames{"1", "2", "3", "4", "5"}));
    // Saved again before its window painted, it writes the fit it read (and the names it has).
    const Bytes again = SavedBytes(*back);
    ASSERT_GT(again.size(), fit.bytes.size());
    EXPECT_EQ(Bytes(again.end() - static_cast<std::ptrdiff_t>(fit.bytes.size()), again.end()), fit.bytes);
    // Under format 1 the names have become "1" to "5", so the document part differs and only the
    // fit can be the same. Under format 4 the whole file must repeat.
    if (format == 4) {
      EXPECT_EQ(again, file);
    }
  }
}

// A file that goes on after the document holds the whole of a window's fit, each value in its
// range: anything else after the document is damage. Without the fit, as files were written
// before it was kept, the map opens with its elements and is fitted to its new window as it
// stands.
TEST(SavedDocument, ADamagedWindowFitIsRefusedAndAFileWithoutOneOpens) {
  const Bytes whole = MapFile();
  const std::size_t at = WindowFitStart(whole);
  ASSERT_LT(at, whole.size());
  struct Case {
    // Each case overwrites the bytes at one offset of a good file, so the rest of the file stays
    // valid and only that value can be the reason for the refusal.
    const char* name;
    std::size_t offset;
    Bytes bytes;
  };
  // Counted from the mark: width at 4, height at 8, the scale's eight bytes at 12, edited flag at
  // 20, window flags at 24, label count at 28. Labels start at 32, each with an id and two
  // distances, so the first label's distances are at 36 and 40.
  const Case cases[] = {
      {"another mark", at, {'K', 'F', 'I', 'X'}},
      {"a window of no width", at + 4, Builder().I32(0).bytes},
      {"a window of a negative height", at + 8, Builder().I32(-1).bytes},
      {"a fit scale that is no number", at + 12, Builder().Dbl(std::nan("")).bytes},
      {"a fit scale of 0", at + 12, Builder().Dbl(0.0).bytes},
      {"an edited flag of 2", at + 20, Builder().I32(2).bytes},
      {"an unknown window flag", at + 24, Builder().I32(32).bytes},
      {"more labels than the file holds", at + 28, Builder().I32(0x7FFFFFFF).bytes},
      {"a byte after the fit", whole.size(), {0}},
  };
  // A fit that saw one label's text far from its place.
  Bytes oneLabel(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(at + 28));
  Builder label;
  // One label with id 0, 5 to the right and 0 down. It is valid as it stands and is opened below
  // to show that, before its distances are spoiled.
  label.I32(1).I32(0).I32(5).I32(0);
  oneLabel.insert(oneLabel.end(), label.bytes.begin(), label.bytes.end());
  const Case labelCases[] = {
      {"a label's text too far to the left", at + 36, Builder().I32(std::numeric_limits<std::int32_t>::min()).bytes},
      {"a label's text too far down", at + 40, Builder().I32((1 << 28) + 1).bytes},
  };
  StartedApp s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes damaged = whole;
    // Grows the file only for the byte after the fit, whose offset is the old end; the other cases
    // stay inside and keep the length.
    damaged.resize(std::max(damaged.size(), c.offset + c.bytes.size()));
    std::copy(c.bytes.begin(), c.bytes.end(), damaged.begin() + static_cast<std::ptrdiff_t>(c.offset));
    ExpectRefused(s, damaged);
  }
  ASSERT_NE(Load(s, oneLabel), nullptr);
  // Closed so that the refusals that follow start from an application without documents.
  s.window.CloseChildWindow(s.app.Documents().back()->Window());
  for (const Case& c : labelCases) {
    SCOPED_TRACE(c.name);
    Bytes damaged = oneLabel;
    std::copy(c.bytes.begin(), c.bytes.end(), damaged.begin() + static_cast<std::ptrdiff_t>(c.offset));
    ExpectRefused(s, damaged);
  }

  s.ui.Clear();
  // Cut at the mark, this is the document alone. It still counts as edited, which keeps the
  // changes made on the map from being laid out anew.
  CKauri14Doc* d = Load(s, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(at)));
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->m_windowFit.has_value());
  EXPECT_EQ(d->m_bMapEdited, 1);
  const std::size_t elements = d->Elements().EdgeElements().size();
  // The window gets another size before its first paint, so the kept map has to be scaled to 500
  // by 400. The flag and the number of edges show that this happens without a new layout.
  s.window.Resize(d->Window(), {500, 400});
  auto surface = s.window.Paint(d->Window());
  EXPECT_EQ(d->m_bNewLayout, 0);
  EXPECT_EQ(d->Elements().EdgeElements().size(), elements);
  // The map's outermost coordinates at this scale are window pixels and must lie inside the client
  // area.
  const double scale = d->m_dFitScale + d->m_dZoom;
  EXPECT_GE(d->GetMinX() * scale, 0.0);
  EXPECT_LE(d->GetMaxX() * scale, 500.0);
  EXPECT_LE(d->GetMaxY() * scale, 400.0);
}

// A label's text that the fit saw up to 2^28 from its place, either way on either axis, opens and
// is saved again as it was; one further is damage (the fit moves texts by differences of these).
TEST(SavedDocument, AFitSeesALabelsTextAtMostTwoToThe28FromItsPlace) {
  const Bytes whole = MapFile();
  const std::size_t at = WindowFitStart(whole);
  ASSERT_LT(at + 28, whole.size());
  // 268435456, the last distance accepted on either axis; the cases try it and its neighbour one
  // further out, in both directions.
  constexpr std::int32_t kFar = 1 << 28;
  const struct {
    const char* name;
    std::int32_t dx, dy;
    bool opens;
  } cases[] = {
      {"right", kFar, 0, true},
      {"left", -kFar, 0, true},
      {"down", 0, kFar, true},
      {"up", 0, -kFar, true},
      {"right and up", kFar, -kFar, true},
      {"one further right", kFar + 1, 0, false},
      {"one further left", -kFar - 1, 0, false},
      {"one further down", 0, kFar + 1, false},
      {"one further up", 0, -kFar - 1, false},
  };
  StartedApp s;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fit up to its label count, then one label.
    Bytes file(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(at + 28));
    Builder label;
    label.I32(1).I32(7).I32(c.dx).I32(c.dy);
    file.insert(file.end(), label.bytes.begin(), label.bytes.end());
    if (!c.opens) {
      ExpectRefused(s, file);
      continue;
    }
    s.ui.Clear();
    CKauri14Doc* d = Load(s, file);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(s.ui.MessageTexts().empty());
    ASSERT_TRUE(d->m_windowFit.has_value());
    EXPECT_EQ(d->m_windowFit->fittedLabels, (std::vector<std::pair<int, Size>>{{7, Size{c.dx, c.dy}}}));
    const Bytes again = SavedBytes(*d);
    // The fit is 32 bytes up to and including the label count, and one label adds 12, so 44 bytes
    // are compared at the end of the file saved again.
    const std::size_t fitSize = file.size() - at;
    ASSERT_GT(again.size(), fitSize);
    EXPECT_EQ(Bytes(again.end() - static_cast<std::ptrdiff_t>(fitSize), again.end()),
              Bytes(file.begin() + static_cast<std::ptrdiff_t>(at), file.end()));
    s.window.CloseChildWindow(d->Window());
  }
}

TEST(SavedDocument, HostileFilesAreRefusedWithoutBigAllocations) {
  // The newest form up to the end of the display block. A case then adds what its kind needs next:
  // the validation flag, edges, format and names for a tree map, or the transfer count and records
  // for kind 8.
  const auto base = [](int tag, int kind, int n, int E) {
    Builder b;
    b.I32(tag).Head(kind, n, E).NoCompleteTransfer().Display();
    return b;
  };
  struct Case {
    const char* what;
    Bytes bytes;
  };
  std::vector<Case> cases;
  // Both records are complete and valid but for the tag, so the tag alone has to cause the
  // refusal.
  cases.push_back({"tag -1242", base(-1242, 2, 3, 3).I32(0).Edges3().I32(4).Str("A").Str("B").Str("C").bytes});
  cases.push_back({"tag -1233", base(-1233, 2, 3, 3).I32(0).Edges3().I32(4).Str("A").Str("B").Str("C").bytes});
  {
    Bytes b = base(-1239, 2, 3, 3).I32(0).Edges3().I32(4).Str("A").Str("B").Str("C").bytes;
    // The low half, 29 FB, stays as in -1239. With zeros above it the tag is 64297, and with FF 7F
    // it is 0x7FFFFB29, so a reader that compares only part of the four bytes would accept them.
    b[2] = 0x00;
    b[3] = 0x00;
    cases.push_back({"-1239 with other 3rd and 4th bytes", b});
    b[2] = 0xFF;
    b[3] = 0x7F;
    cases.push_back({"-1239 with a positive top byte", b});
  }
  // Values on both sides of the kinds 1 to 9 that the round trip test covers.
  for (const int kind : {0, 10, 11, -2}) {
    cases.push_back({"unknown kind", base(-1239, kind, 3, 3).I32(0).Edges3().I32(4).Str("A").Str("B").Str("C").bytes});
  }
  cases.push_back({"map letter", [] {
                     Builder b;
                     b.I32(-1239).Head(2, 3, 3, 'Q').NoCompleteTransfer().Display().I32(0).Edges3();
                     return b.bytes;
                   }()});
  cases.push_back({"huge n", base(-1239, 2, 0x7FFFFFFF, 3).I32(0).Edges3().I32(4).bytes});
  // With n = 0x40000000 the product 4n is 2^32, which is 0 in 32 bits. Sizes have to be worked out
  // in a wider type before they are compared with what the file holds.
  cases.push_back({"huge n and E", base(-1239, 1, 0x40000000, 0x7FFFFFFF).I32(0).Edges3().bytes});
  cases.push_back({"huge E", base(-1239, 2, 3, 0x7FFFFFFF).I32(0).Edges3().I32(4).bytes});
  cases.push_back({"negative E", base(-1239, 4, 3, -5).I32(0).Edges3().bytes});
  cases.push_back({"n of 1", base(-1239, 2, 1, 3).I32(0).Edges3().bytes});
  // Validated, with 100 replicates, but only one support present. The supports of 2^28 edges would
  // take 1 GiB at four bytes each.
  cases.push_back({"huge supports", base(-1239, 2, 3, 0x10000000).I32(1).I32(100).I32(5).bytes});
  cases.push_back({"huge tree distances", [] {
                     // 2000 objects whose edges are all there, but not their 1999001 distances.
                     Builder b;
                     b.I32(-1239).Head(1, 2000, 3997).NoCompleteTransfer().Display().I32(0);
                     // All 2 * 2000 - 3 = 3997 edges are really there, 16 bytes each, so the check
                     // of the edges passes and the reader gets as far as the distances.
                     for (int k = 0; k < 3997; ++k) b.I32(0).I32(0).Dbl(0);
                     b.WithoutResult().Dbl(0).Dbl(0).Dbl(0).Dbl(0).Str("S");
                     return b.bytes;
                   }()});
  cases.push_back({"huge K", base(-1239, 8, 3, 3).I32(0x7FFFFFFF).I32(4).I32(1).Str("LOW").bytes});
  cases.push_back({"negative K", base(-1239, 8, 3, 3).I32(-1).I32(4).I32(1).Str("LOW").bytes});
  {
    Builder b = base(-1239, 8, 3, 3).I32(1).I32(4).I32(1).Str("LOW");
    // The last number is the shown transfer. With one transfer the records are 0 and 1, so 2
    // points past them.
    b.I32(1).I32(4).I32(2).I32(4).Dbl(0).Dbl(0).Dbl(0).Dbl(0).Dbl(0).Dbl(0).Dbl(0).Dbl(0).I32(2);
    cases.push_back({"shown transfer beyond the records", b.I32(0).bytes});
  }
  {
    Builder b;
    b.I32(-1240).Head(9, 0x7FFFFFFF, 3).I32(-1).I32(-1).I32(-1).I32(0).I32(-1).I32(0).I32(0).I32(0).Display();
    b.I32(1).I32(4).I32(1).Str("LOW");
    // A shown transfer of 0 means that record 0 brings its tree, whose buffers of 4n + 3 and 2n +
    // 3 entries must not be made for this n before the file is seen to be too short.
    b.I32(1).I32(4).I32(2).I32(4).Dbl(0).Dbl(0).Dbl(0).Dbl(0).Dbl(0).Dbl(0).Dbl(0).Dbl(0).I32(0);
    cases.push_back({"tree of a huge n", b.I32(0).I32(0).bytes});
  }
  {
    Builder b;
    // A validated run that claims 7 transfers found, while the count below gives one transfer and
    // so records 0 and 1 only.
    b.I32(-1240).Head(9, 3, 3).I32(-1).I32(-1).I32(-1).I32(0).I32(-1).I32(1).I32(10).I32(7).Display();
    b.I32(1).I32(4).I32(1).Str("LOW");
    b.I32(1).I32(4).I32(2).I32(4).Dbl(0).Dbl(0).Dbl(0).Dbl(0).Dbl(0).Dbl(0).Dbl(0).Dbl(0).I32(-1);
    cases.push_back({"transfers found beyond the records", b.I32(0).I32(0).bytes});
  }
  {
    Builder b;
    b.I32(-1240).Head(1, 3, 3).NoCompleteTransfer().Display();
    // The byte 0xFF sends the reader to a 16-bit length, and 0xFFFF there to a 32-bit one. The
    // length claimed is close to 2^31, with two bytes behind it.
    b.Byte(0xFF).U16(0xFFFF).I32(0x7FFFFFF0).Str("x");
    cases.push_back({"huge string length", b.bytes});
  }
  {
    Builder b;
    b.I32(-1240).Head(2, 3, 3).NoCompleteTransfer().I32(1).I32(0).I32(0).I32(0).Dbl(0);
    // Counts of elements widen in the same way: 0xFFFF in 16 bits says that the count follows in
    // 32.
    b.U16(0xFFFF).I32(0x7FFFFFFF).U16(0);
    cases.push_back({"huge element count", b.bytes});
  }
  {
    Builder b;
    // The rest is a whole record of a failed run, so the zoom alone can be refused.
    b.I32(-1240).Head(2, 3, 3).NoCompleteTransfer().I32(0).I32(0).I32(0).I32(0).Dbl(std::nan(""));
    cases.push_back({"zoom that is no number", b.WithoutResult().bytes});
  }
  // One character over the limit; the end of this test opens the same record with 50.
  cases.push_back({"name of 51 characters",
                   base(-1239, 2, 3, 3).I32(0).Edges3().I32(4).Str("A").Str(std::string(51, 'x')).Str("C").bytes});

  StartedApp s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRefused(s, c.bytes);
  }
  // The same files through File Open leave no window either.
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s.ui.Clear();
    // Each case is written under the same name, so a file kept open after a refusal could disturb
    // the next one.
    s.FileOpen(WriteBytes(folder, "bad.kri", c.bytes));
    EXPECT_TRUE(s.window.Children().empty());
    EXPECT_TRUE(s.app.Documents().empty());
    ASSERT_EQ(s.ui.MessageTexts().size(), 1u);
  }
  // A refused file does not enter the recent-file list.
  EXPECT_TRUE(s.app.RecentFiles().Paths().empty());
  // A name of 50 characters is taken whole.
  CKauri14Doc* d =
      Load(s, base(-1239, 2, 3, 3).I32(0).Edges3().I32(4).Str("A").Str(std::string(50, 'x')).Str("C").bytes);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ((*d->m_pNames)[1], std::string(50, 'x'));
}

TEST(SavedDocument, SaveSaveAsOpenRecentFilesAndTheCommandLine) {
  PaintedMap m;
  StartedApp& s = m.s;
  // Save without a file asks for one, proposing the title up to the first character a file name
  // cannot hold; cancelling writes nothing.
  EXPECT_TRUE(s.frame.QueryCommand(cmd::kFileSave).enabled);
  EXPECT_TRUE(s.frame.QueryCommand(cmd::kFileSaveAs).enabled);
  // No file name is queued, so the dialog that this opens counts as cancelled.
  s.frame.RunCommand(cmd::kFileSave);
  ASSERT_EQ(s.ui.FileDialogs().size(), 2u);  // the Newick open, then this one
  const RecordedFileDialog& asked = s.ui.FileDialogs().back();
  EXPECT_TRUE(asked.save);
  EXPECT_EQ(asked.request.filter, "Kauri Files(*.kri)|*.kri||");
  EXPECT_EQ(asked.request.defaultExtension, ".kri");
  // The title goes on with a colon after "Tree from the Newick file", so the proposal is cut there
  // and the extension is added.
  EXPECT_EQ(asked.request.initialName, "Tree from the Newick file.kri");
  EXPECT_TRUE(asked.request.confirmOverwrite);
  EXPECT_TRUE(m.doc->GetPathName().empty());
  // Searching backwards from position 0 can match only at the start, so this asks whether the
  // title begins with the text.
  EXPECT_EQ(m.doc->GetTitle().rfind("Tree from the Newick file: ", 0), 0u);
  EXPECT_TRUE(m.doc->IsModified());

  // A file that cannot be made is reported, with the system's reason, and changes nothing.
  const std::string nowhere = m.folder.Path("missing/folder/x.kri");
  s.ui.QueueFileName(nowhere);
  s.frame.RunCommand(cmd::kFileSaveAs);
  EXPECT_EQ(s.ui.MessageTexts(),
            std::vector<std::string>{"File " + nowhere + " cannot be created\nNo such file or directory."});
  EXPECT_TRUE(m.doc->GetPathName().empty());
  EXPECT_TRUE(m.doc->IsModified());
  EXPECT_FALSE(std::filesystem::exists(nowhere));

  const std::string path = m.folder.Path("a.kri");
  s.ui.QueueFileName(path);
  s.frame.RunCommand(cmd::kFileSaveAs);
  EXPECT_EQ(m.doc->GetTitle(), "a.kri");
  const std::string first = ReadFile(path);
  // A later Save writes to the same file without asking, and only whole files are left there.
  s.frame.RunCommand(cmd::kZoomOut);
  // The second zoom-out brings the zoom from -0.1 to -0.2, which the reopened document shows
  // further down.
  s.window.Paint(m.window);
  EXPECT_TRUE(m.doc->IsModified());
  const std::size_t dialogs = s.ui.FileDialogs().size();
  s.frame.RunCommand(cmd::kFileSave);
  EXPECT_EQ(s.ui.FileDialogs().size(), dialogs);
  EXPECT_FALSE(m.doc->IsModified());
  const std::string second = ReadFile(path);
  EXPECT_NE(second, first);
  // The zoom has a fixed width and the elements stay the same in number, so the content changes
  // and the length does not.
  EXPECT_EQ(second.size(), first.size());
  // tree.new and a.kri: no temporary file is left beside them.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m.folder.Path(""))) ++files;
  EXPECT_EQ(files, 2u);
  // Save As proposes the document's own file now.
  s.frame.RunCommand(cmd::kFileSaveAs);
  EXPECT_EQ(s.ui.FileDialogs().back().request.initialName, path);

  // The recent-file list opens it again; so does the command line of a new start.
  ASSERT_EQ(s.app.RecentFiles().Paths().front(), path);
  const std::size_t windows = s.window.Children().size();
  s.frame.RunCommand(cmd::kFileRecentFirst);
  EXPECT_EQ(s.window.Children().size(), windows + 1);
  EXPECT_EQ(s.window.Children().back().title, "a.kri");

  // A second application beside the first, given the path as its command line argument; it shares
  // nothing with the first but the file.
  StartedApp started({path});
  ASSERT_TRUE(started.started);
  ASSERT_EQ(started.window.Children().size(), 1u);
  EXPECT_EQ(started.window.Children()[0].title, "a.kri");
  auto* reopened = NewestDocument(started);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->m_nKind, kKindTreeMap);
  EXPECT_DOUBLE_EQ(reopened->m_dZoom, -0.2);
  EXPECT_EQ(started.app.RecentFiles().Paths().front(), path);
  EXPECT_EQ(started.window.RecentFiles().size(), 1u);
}

// The temporary file beside the target fits the folder's name limit, so a name of 250 bytes saves.
TEST(SavedDocument, ANameOfTwoHundredAndFiftyBytesIsSavedAndOpensAgain) {
  PaintedMap m;
  // 246 letters and the four of ".kri" make the 250.
  const std::string name = std::string(246, 'k') + ".kri";
  const std::string path = m.folder.Path(name);
  m.s.ui.QueueFileName(path);
  m.s.frame.RunCommand(cmd::kFileSaveAs);
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(m.s.ui.Messages().empty()) << m.s.ui.MessageTexts().front();
  EXPECT_EQ(m.doc->GetTitle(), name);
  EXPECT_FALSE(m.doc->IsModified());
  StartedApp started({path});
  ASSERT_TRUE(started.started);
  ASSERT_EQ(started.window.Children().size(), 1u);
  EXPECT_EQ(started.window.Children()[0].title, name);
}

TEST(SavedDocument, OpensInEveryDataFormatAndNotWithoutAResult) {
  PaintedMap m;
  const std::string path = m.folder.Path("m.kri");
  m.s.ui.QueueFileName(path);
  m.s.frame.RunCommand(cmd::kFileSaveAs);
  for (int format = 0; format <= 6; ++format) {
    SCOPED_TRACE(format);
    StartedApp s;
    // The format set for reading matrices must have no influence on opening a saved document, nor
    // may the open fill the application's list of matrix names.
    s.app.m_nDataFormat = format;
    s.FileOpen(path);
    EXPECT_TRUE(s.ui.Messages().empty());
    EXPECT_EQ(s.window.Children().size(), 1u);
    EXPECT_TRUE(s.app.MatrixNameList.empty());
  }
  // A document without a result offers no saving.
  StartedApp s;
  // The frame gives the document a window, which the commands need to find it, but no run has put
  // a result into it.
  CKauri14Doc* empty = s.app.NewDocument<CKauri14Doc>();
  empty->CreateFrame(s.window);
  EXPECT_FALSE(s.frame.QueryCommand(cmd::kFileSave).enabled);
  EXPECT_FALSE(s.frame.QueryCommand(cmd::kFileSaveAs).enabled);
  // A file name is waiting, so a command that ran in spite of being disabled would leave a file
  // behind.
  s.ui.QueueFileName(m.folder.Path("never.kri"));
  s.frame.RunCommand(cmd::kFileSaveAs);
  EXPECT_FALSE(std::filesystem::exists(m.folder.Path("never.kri")));
}

}  // namespace
}  // namespace kauri

namespace kauri {
namespace {

// Closing a modified result, or the program, asks whether to save it first.
TEST(SavedDocument, ClosingAModifiedResultAsksToSaveIt) {
  // Each row gives the answer to the question and what must follow. In the last one the user says
  // Yes and then cancels the Save As dialog: that counts as cancelling the close, so the window
  // stays and nothing is written.
  struct Case {
    MessageResult answer;
    bool saveDialogAnswered;  // Yes: the Save As dialog gets a file name
    bool closed;
    bool saved;
  };
  const Case cases[] = {
      {MessageResult::Cancel, false, false, false},
      {MessageResult::No, false, true, false},
      {MessageResult::Yes, true, true, true},
      {MessageResult::Yes, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    PaintedMap m;
    ASSERT_TRUE(m.doc->IsModified());
    const std::string target = m.folder.Path("closing.kri");
    // Read before the close, which may destroy the document.
    const std::string title = m.doc->GetTitle();
    m.s.ui.QueueAnswer(c.answer);
    // An empty optional stands for a cancelled file dialog. Nothing is queued for the other
    // answers, as they open no such dialog.
    if (c.answer == MessageResult::Yes) m.s.ui.QueueFileName(c.saveDialogAnswered ? std::optional(target) : std::nullopt);
    m.s.frame.RunCommand(cmd::kFileClose);
    const std::vector<RecordedMessage>& messages = m.s.ui.Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().text, "Save changes to " + title + "?");
    EXPECT_EQ(messages.back().buttons, MessageButtons::YesNoCancel);
    // The window is looked up by its number, not through the document, which may be gone by now.
    EXPECT_EQ(m.s.window.Find(m.window) == nullptr, c.closed);
    EXPECT_EQ(std::filesystem::exists(target), c.saved);
  }

  // Exit asks too; Cancel keeps the program running, an unmodified document asks nothing.
  PaintedMap m;
  m.s.ui.QueueAnswer(MessageResult::Cancel);
  m.s.frame.RunCommand(cmd::kAppExit);
  EXPECT_FALSE(m.s.window.Closed());
  m.doc->SetModifiedFlag(false);
  // Together with the modified flag this gives the state that a save leaves: not modified and no
  // redraw pending.
  m.doc->m_bRedrawPending = 0;
  // The question about Cancel is already in the list, so the count is taken here and must not grow
  // during the second Exit.
  const std::size_t asked = m.s.ui.Messages().size();
  m.s.frame.RunCommand(cmd::kAppExit);
  EXPECT_TRUE(m.s.window.Closed());
  EXPECT_EQ(m.s.ui.Messages().size(), asked);
}

}  // namespace
}  // namespace kauri
