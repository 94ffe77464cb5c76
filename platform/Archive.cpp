/*
 * Serializes values and object graphs into a growing byte buffer, and reads them back through the
 * cursor m_pos. Classes and objects share one running index, m_mapCount, which starts at 1 because
 * 0 means null. Storing finds indices in two maps, loading in the m_loaded table. Both sides must
 * number in the same order (class, then object, then whatever its record holds), or later
 * back-references land on the wrong entry. WriteObject and ReadObject call the object's Serialize,
 * which may call back into them. A class must be registered before ReadObject meets its name.
 */
#include "platform/Archive.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace kauri {
namespace {

constexpr std::uint16_t kNullTag = 0x0000;
constexpr std::uint16_t kNewClassTag = 0xFFFF;
constexpr std::uint16_t kClassTag = 0x8000;
constexpr std::uint32_t kBigClassTag = 0x80000000u;
// Indices from 0x7FFF up cannot use the short form: only 15 bits are left beside the class bit,
// and this value is the escape that announces a 32-bit tag.
constexpr std::uint16_t kBigObjectTag = 0x7FFF;
constexpr std::uint32_t kMaxMapCount = 0x3FFFFFFEu;
// Objects that hold objects inline nest; a hostile file must not exhaust the stack.
constexpr int kMaxNesting = 256;

// The code point's range sets the length, with six bits in each continuation byte: 0xE9 becomes C3
// A9. Surrogates are not checked here, so the caller must replace them first.
void AppendUtf8(std::string& out, std::uint32_t cp) {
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

}  // namespace

Archive Archive::ForStoring() { return Archive(true); }

Archive Archive::ForLoading(std::vector<std::uint8_t> bytes) {
  Archive ar(false);
  ar.m_bytes = std::move(bytes);
  return ar;
}

void Archive::WriteByte(std::uint8_t v) { m_bytes.push_back(v); }

void Archive::WriteUInt16(std::uint16_t v) {
  m_bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
  m_bytes.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Archive::WriteUInt32(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

void Archive::WriteInt32(std::int32_t v) { WriteUInt32(static_cast<std::uint32_t>(v)); }

// The bit pattern goes out low byte first whatever the host's byte order: 1.0 gives six zero
// bytes, then F0 3F.
void Archive::WriteDouble(double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i) m_bytes.push_back(static_cast<std::uint8_t>((bits >> (8 * i)) & 0xFF));
}

void Archive::WriteCount(std::size_t count) {
  if (count < 0xFFFF) {
    WriteUInt16(static_cast<std::uint16_t>(count));
  } else {
    WriteUInt16(0xFFFF);
    WriteUInt32(static_cast<std::uint32_t>(count));
  }
}

void Archive::WriteString(const std::string& s) {
  const std::size_t n = s.size();
  if (n < 255) {
    WriteByte(static_cast<std::uint8_t>(n));
  } else if (n < 0xFFFE) {
    // 0xFFFE and 0xFFFF cannot be 16-bit lengths, because ReadString takes them as the
    // wide-character mark and the sign of a 32-bit length. A 300-byte string starts FF 2C 01.
    WriteByte(0xFF);
    WriteUInt16(static_cast<std::uint16_t>(n));
  } else {
    WriteByte(0xFF);
    WriteUInt16(0xFFFF);
    WriteUInt32(static_cast<std::uint32_t>(n));
  }
  m_bytes.insert(m_bytes.end(), s.begin(), s.end());
}

void Archive::WriteClass(const ArchiveObject& object) {
  const std::string name = object.ArchiveClassName();
  auto it = m_storedClasses.find(name);
  if (it != m_storedClasses.end()) {
    if (it->second < kBigObjectTag) {
      WriteUInt16(static_cast<std::uint16_t>(kClassTag | it->second));
    } else {
      WriteUInt16(kBigObjectTag);
      WriteUInt32(kBigClassTag | it->second);
    }
    return;
  }
  WriteUInt16(kNewClassTag);
  WriteUInt16(object.ArchiveSchema());
  WriteUInt16(static_cast<std::uint16_t>(name.size()));
  m_bytes.insert(m_bytes.end(), name.begin(), name.end());
  // In a fresh archive the first object's class takes index 1 and the object 2; a second object of
  // that class is then written with tag 0x8001 and takes index 3.
  m_storedClasses.emplace(name, m_mapCount++);
}

// Identity is the address, so objects must stay alive until storing ends; a new object at a freed
// address would be written as a reference to the old one.
void Archive::WriteObject(ArchiveObject* object) {
  if (object == nullptr) {
    WriteUInt16(kNullTag);
    return;
  }
  auto it = m_storedObjects.find(object);
  if (it != m_storedObjects.end()) {
    if (it->second < kBigObjectTag) {
      WriteUInt16(static_cast<std::uint16_t>(it->second));
    } else {
      WriteUInt16(kBigObjectTag);
      WriteUInt32(it->second);
    }
    return;
  }
  WriteClass(*object);
  // The index is taken before the record, so that the record may refer back to the object.
  m_storedObjects.emplace(object, m_mapCount++);
  object->Serialize(*this);
}

void Archive::Need(std::size_t n, const char* what) const {
  // Comparing n with the bytes left, rather than adding it to m_pos, keeps a huge length from
  // overflowing the test.
  if (m_bytes.size() - std::min(m_pos, m_bytes.size()) < n) {
    throw ArchiveError(std::string("The file ends inside ") + what, m_pos);
  }
}

std::uint8_t Archive::ReadByte() {
  Need(1, "a byte");
  return m_bytes[m_pos++];
}

std::uint16_t Archive::ReadUInt16() {
  Need(2, "a 16-bit value");
  const std::uint16_t v = static_cast<std::uint16_t>(m_bytes[m_pos] | (m_bytes[m_pos + 1] << 8));
  m_pos += 2;
  return v;
}

std::uint32_t Archive::ReadUInt32() {
  Need(4, "a 32-bit value");
  std::uint32_t v = 0;
  // The cast comes before the shift because a byte promoted to int would reach the sign bit when
  // shifted by 24.
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(m_bytes[m_pos + i]) << (8 * i);
  m_pos += 4;
  return v;
}

std::int32_t Archive::ReadInt32() { return static_cast<std::int32_t>(ReadUInt32()); }

double Archive::ReadDouble() {
  Need(8, "a double");
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(m_bytes[m_pos + i]) << (8 * i);
  m_pos += 8;
  return std::bit_cast<double>(bits);
}

std::size_t Archive::ReadCount() {
  const std::uint16_t c = ReadUInt16();
  if (c != 0xFFFF) return c;
  return ReadUInt32();
}

std::string Archive::ReadString() {
  bool wide = false;
  std::uint32_t n = 0;
  for (;;) {
    const std::uint8_t b = ReadByte();
    if (b < 0xFF) {
      n = b;
      break;
    }
    const std::uint16_t w = ReadUInt16();
    if (w == 0xFFFE) {  // the mark of a string of 16-bit characters; its length follows
      if (wide) throw ArchiveError("A string carries two character-width marks", m_pos);
      wide = true;
      // A fresh length prefix follows the mark, so the loop starts again at the length byte: FF FE
      // FF 03 introduces three 16-bit characters.
      continue;
    }
    n = w < 0xFFFF ? w : ReadUInt32();
    break;
  }
  if (!wide) {
    Need(n, "a string");
    std::string s(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_pos),
                  m_bytes.begin() + static_cast<std::ptrdiff_t>(m_pos + n));
    m_pos += n;
    return s;
  }
  // Here n counts 16-bit units. Checking them all up front keeps the look-ahead at the low
  // surrogate inside the buffer.
  Need(2 * static_cast<std::size_t>(n), "a string");
  std::string s;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t cp = ReadUInt16();
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < n) {
      const std::uint16_t lo = static_cast<std::uint16_t>(m_bytes[m_pos] | (m_bytes[m_pos + 1] << 8));
      if (lo >= 0xDC00 && lo < 0xE000) {
        m_pos += 2;
        ++i;
        // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
      }
    }
    if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;  // a lone surrogate
    AppendUtf8(s, cp);
  }
  return s;
}

// The tag selects a new class, a known class, or an earlier object or null. The first two go on to
// create an object and read its record; the last returns at once.
ArchiveObject* Archive::ReadObject() {
  const std::size_t at = m_pos;
  const std::uint16_t tag = ReadUInt16();
  std::uint32_t obTag = 0;
  if (tag == kBigObjectTag) {
    obTag = ReadUInt32();
  } else {
    // Moves the class bit from bit 15 to bit 31, so that short and long tags are tested alike:
    // 0x8001 becomes 0x80000001, while 0x0002 stays 2.
    obTag = (static_cast<std::uint32_t>(tag & kClassTag) << 16) | (tag & ~kClassTag & 0xFFFF);
  }

  const std::string* className = nullptr;
  std::uint16_t schema = 0;
  if (tag == kNewClassTag) {
    schema = ReadUInt16();
    const std::uint16_t len = ReadUInt16();
    Need(len, "a class name");
    auto name = std::make_unique<std::string>(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_pos),
                                              m_bytes.begin() + static_cast<std::ptrdiff_t>(m_pos + len));
    m_pos += len;
    auto reg = m_registry.find(*name);
    if (reg == m_registry.end()) throw ArchiveError("Unknown class \"" + *name + "\"", at);
    if (reg->second.schema != schema) {
      throw ArchiveError("Class \"" + *name + "\" has schema " + std::to_string(schema) + ", expected " +
                             std::to_string(reg->second.schema),
                         at);
    }
    if (m_mapCount > kMaxMapCount) throw ArchiveError("Too many objects", at);
    className = name.get();
    // The entry points at a heap string that m_classNames takes over below, so the pointer stays
    // valid when either vector grows.
    m_loaded.push_back(LoadEntry{className, nullptr});
    ++m_mapCount;
    m_classNames.push_back(std::move(name));
  } else if (obTag & kBigClassTag) {
    const std::uint32_t index = obTag & ~kBigClassTag;
    if (index >= m_loaded.size() || m_loaded[index].className == nullptr) {
      throw ArchiveError("A class reference to index " + std::to_string(index) + ", which holds no class", at);
    }
    className = m_loaded[index].className;
    schema = m_registry.at(*className).schema;
  } else {
    // A reference to an object already read (index 0 is the null reference).
    if (obTag >= m_loaded.size() || m_loaded[obTag].className != nullptr) {
      throw ArchiveError("An object reference to index " + std::to_string(obTag) + ", which holds no object", at);
    }
    return m_loaded[obTag].object;
  }

  if (m_depth >= kMaxNesting) throw ArchiveError("Objects nest too deeply", at);
  std::unique_ptr<ArchiveObject> object = m_registry.at(*className).factory();
  if (!object) throw ArchiveError("Class \"" + *className + "\" cannot be created", at);
  if (m_mapCount > kMaxMapCount) throw ArchiveError("Too many objects", at);
  ArchiveObject* raw = object.get();
  // Entered before its record is read, as the writer numbered it.
  m_loaded.push_back(LoadEntry{nullptr, raw});
  ++m_mapCount;
  // Ownership passes to m_created before the record is read, so an object whose Serialize throws
  // still exists and its m_loaded entry does not dangle.
  m_created.push_back(std::move(object));
  ++m_depth;
  try {
    raw->Serialize(*this);
  } catch (...) {
    // Undone on failure too, so that the nesting limit counts only calls in progress if a caller
    // catches the error and reads on.
    --m_depth;
    throw;
  }
  --m_depth;
  return raw;
}

// Registering a name again replaces its schema and factory.
void Archive::RegisterClass(const std::string& className, std::uint16_t schema, Factory factory) {
  m_registry[className] = Registered{schema, std::move(factory)};
}

// Leaves m_created empty, so the next call returns only objects created since this one.
std::vector<std::unique_ptr<ArchiveObject>> Archive::TakeCreatedObjects() { return std::exchange(m_created, {}); }

}  // namespace kauri
