// The archive's byte forms: little-endian numbers, counts, strings with their three length
// prefixes, objects with new-class tags and back-references, and the errors of a bad file.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/Archive.h"

namespace kauri {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A record of one int32 followed by one object reference, enough to make chains and cycles.
// `other` is a bare pointer that owns nothing. Objects made while loading are handed over by the
// archive's TakeCreatedObjects.
class Pair : public ArchiveObject {
 public:
  const char* ArchiveClassName() const override { return "CPair"; }
  void Serialize(Archive& ar) override {
    // Both branches must keep the same order, because the record holds no field names. ReadObject
    // may call Serialize of the next Pair before this one returns.
    if (ar.IsStoring()) {
      ar.WriteInt32(value);
      ar.WriteObject(other);
    } else {
      value = ar.ReadInt32();
      other = ar.ReadObject();
    }
  }
  std::int32_t value = 0;
  ArchiveObject* other = nullptr;
};

Archive Loader(Bytes bytes) {
  Archive ar = Archive::ForLoading(std::move(bytes));
  // Only the name "CPair" with schema 1 is registered, so a record with another name or schema has
  // to fail in the tests of bad files.
  ar.RegisterClass("CPair", 1, [] { return std::make_unique<Pair>(); });
  return ar;
}

TEST(Archive, NumbersCountsAndStringsHaveTheirByteForms) {
  Archive ar = Archive::ForStoring();
  ar.WriteInt32(-1239);
  ar.WriteDouble(1.5);
  ar.WriteCount(3);
  // 70000 is 0x00011170 and does not fit 16 bits, so FF FF comes first and then the four bytes 70
  // 11 01 00. The count 3 takes two bytes.
  ar.WriteCount(70000);
  ar.WriteString("ROOT");
  // A length of 300 does not fit the single length byte: FF comes first, then 0x012C as 2C 01. The
  // fixed parts take 4 + 8 + 2 + 6 + 5 + 3 = 28 bytes before the characters.
  ar.WriteString(std::string(300, 'a'));
  const Bytes& b = ar.Bytes();
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{0x29, 0xFB, 0xFF, 0xFF}));
  EXPECT_EQ(Bytes(b.begin() + 4, b.begin() + 12), (Bytes{0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));
  EXPECT_EQ(Bytes(b.begin() + 12, b.begin() + 14), (Bytes{3, 0}));
  EXPECT_EQ(Bytes(b.begin() + 14, b.begin() + 20), (Bytes{0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}));
  EXPECT_EQ(Bytes(b.begin() + 20, b.begin() + 25), (Bytes{4, 'R', 'O', 'O', 'T'}));
  EXPECT_EQ(Bytes(b.begin() + 25, b.begin() + 28), (Bytes{0xFF, 0x2C, 0x01}));
  ASSERT_EQ(b.size(), 28u + 300u);

  Archive in = Archive::ForLoading(b);
  EXPECT_EQ(in.ReadInt32(), -1239);
  EXPECT_EQ(in.ReadDouble(), 1.5);
  EXPECT_EQ(in.ReadCount(), 3u);
  EXPECT_EQ(in.ReadCount(), 70000u);
  EXPECT_EQ(in.ReadString(), "ROOT");
  EXPECT_EQ(in.ReadString(), std::string(300, 'a'));
  EXPECT_TRUE(in.AtEnd());
}

TEST(Archive, ReadsStringsOfSixteenBitCharacters) {
  // The wide mark 0xFF 0xFE 0xFF, then the length and the characters "hé".
  Archive in = Archive::ForLoading({0xFF, 0xFE, 0xFF, 2, 'h', 0, 0xE9, 0});
  EXPECT_EQ(in.ReadString(), "h\xC3\xA9");
}

TEST(Archive, ObjectsCarryTheirClassOnceAndAreReferredBack) {
  Pair a, b;
  a.value = 7;
  b.value = 8;
  a.other = &b;
  b.other = &a;  // refers back to the object being written
  Archive ar = Archive::ForStoring();
  // Classes and objects share one numbering: CPair gets 1, a gets 2 and b gets 3. An object must
  // have its index before its body is written, or the cycle between a and b would recurse without
  // end.
  ar.WriteObject(&a);
  ar.WriteObject(&b);
  ar.WriteObject(nullptr);
  const Bytes expected = {
      0xFF, 0xFF, 1, 0, 5, 0, 'C', 'P', 'a', 'i', 'r',  // new class, schema 1, name
      7, 0, 0, 0,                                       // a's value
      0x01, 0x80,                                       // b: the class of index 1
      8, 0, 0, 0,                                       // b's value
      2, 0,                                             // b.other: object index 2 (a)
      3, 0,                                             // b again: object index 3
      0, 0,                                             // null
  };
  EXPECT_EQ(ar.Bytes(), expected);

  Archive in = Loader(expected);
  auto* ra = dynamic_cast<Pair*>(in.ReadObject());
  auto* rb = dynamic_cast<Pair*>(in.ReadObject());
  EXPECT_EQ(in.ReadObject(), nullptr);
  ASSERT_NE(ra, nullptr);
  ASSERT_NE(rb, nullptr);
  EXPECT_EQ(ra->value, 7);
  EXPECT_EQ(ra->other, rb);
  EXPECT_EQ(rb->other, ra);
  // The records hold four references that are not null but only two bodies, so a back-reference
  // must return the object already made and not another one.
  EXPECT_EQ(in.TakeCreatedObjects().size(), 2u);
}

TEST(Archive, BadFilesAreReportedNotTrusted) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  // The first case stops after two of the four value bytes. The schema case is otherwise complete,
  // so only its 2 can fail. 9 is an object index not yet given out, and 0x8005 has the class bit
  // with an unknown class index.
  const Case cases[] = {
      {"ends inside a record", {0xFF, 0xFF, 1, 0, 5, 0, 'C', 'P', 'a', 'i', 'r', 7, 0}},
      {"unknown class", {0xFF, 0xFF, 1, 0, 3, 0, 'C', 'X', 'Y'}},
      {"wrong schema", {0xFF, 0xFF, 2, 0, 5, 0, 'C', 'P', 'a', 'i', 'r', 7, 0, 0, 0, 0, 0}},
      {"reference to nothing", {9, 0}},
      {"class reference to nothing", {0x05, 0x80}},
      {"string longer than the file", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Archive in = Loader(c.bytes);
    // Empty bytes mark the string case, which needs ReadString. Its prefix escapes from one byte
    // to two and then to four, giving the length 0x7FFFFFFF with a single character left.
    if (c.bytes.empty()) {
      Archive s = Archive::ForLoading({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'x'});
      EXPECT_THROW((void)s.ReadString(), ArchiveError);
      continue;
    }
    EXPECT_THROW((void)in.ReadObject(), ArchiveError);
  }
}

TEST(Archive, ObjectsNestedWithoutEndAreRefused) {
  Bytes bytes = {0xFF, 0xFF, 1, 0, 5, 0, 'C', 'P', 'a', 'i', 'r', 1, 0, 0, 0};
  // Each repetition is a class tag and a value, and its `other` is the next repetition, so reading
  // goes one Serialize deeper each time. The archive has to stop this with an error before the
  // stack runs out.
  for (int i = 0; i < 100000; ++i) bytes.insert(bytes.end(), {0x01, 0x80, 1, 0, 0, 0});
  Archive in = Loader(bytes);
  EXPECT_THROW((void)in.ReadObject(), ArchiveError);
  EXPECT_FALSE(in.TakeCreatedObjects().empty());  // what was made is still handed over
}

}  // namespace
}  // namespace kauri
