// The byte format of saved documents: little-endian integers and doubles, counts and strings
// with their length prefixes, and objects written with their class name and schema the first
// time a class appears, then by back-reference to the class or to an object already written.
// The layout is that of the persistent-object archives of earlier versions of the program, so
// their files can be read. Reading errors throw ArchiveError; the caller turns it into its
// status and message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace kauri {

class Archive;

// A record that ends early, an unknown class, a wrong schema or a reference to nothing.
class ArchiveError : public std::runtime_error {
 public:
  ArchiveError(const std::string& what, std::size_t offset)
      : std::runtime_error(what + " (at byte " + std::to_string(offset) + ")"), m_offset(offset) {}
  [[nodiscard]] std::size_t Offset() const { return m_offset; }

 private:
  std::size_t m_offset;
};

// An object that the archive can write with its class and create again by class name.
class ArchiveObject {
 public:
  virtual ~ArchiveObject() = default;
  [[nodiscard]] virtual const char* ArchiveClassName() const = 0;
  [[nodiscard]] virtual std::uint16_t ArchiveSchema() const { return 1; }
  // Writes the object's record when the archive stores, reads it back when it loads.
  virtual void Serialize(Archive& ar) = 0;
};

class Archive {
 public:
  using Factory = std::function<std::unique_ptr<ArchiveObject>()>;

  // An archive that writes into its own byte buffer.
  [[nodiscard]] static Archive ForStoring();
  // An archive that reads the given bytes from the start.
  [[nodiscard]] static Archive ForLoading(std::vector<std::uint8_t> bytes);

  Archive(Archive&&) = default;
  Archive& operator=(Archive&&) = default;

  [[nodiscard]] bool IsStoring() const { return m_storing; }
  [[nodiscard]] bool IsLoading() const { return !m_storing; }

  // Storing.
  void WriteByte(std::uint8_t v);
  void WriteUInt16(std::uint16_t v);
  void WriteInt32(std::int32_t v);
  void WriteUInt32(std::uint32_t v);
  void WriteDouble(double v);
  // A 16-bit count, or 0xFFFF then a 32-bit count from 0xFFFF up.
  void WriteCount(std::size_t count);
  // Bytes of the string after a length prefix: one byte below 255, else 0xFF and a 16-bit
  // length below 0xFFFE, else 0xFF, 0xFFFF and a 32-bit length. No terminator.
  void WriteString(const std::string& s);
  // Null, a back-reference to an object already written, or the object's class (by name the
  // first time, by back-reference after) followed by its record.
  void WriteObject(ArchiveObject* object);

  // Loading; each throws ArchiveError when the bytes run out.
  [[nodiscard]] std::uint8_t ReadByte();
  [[nodiscard]] std::uint16_t ReadUInt16();
  [[nodiscard]] std::int32_t ReadInt32();
  [[nodiscard]] std::uint32_t ReadUInt32();
  [[nodiscard]] double ReadDouble();
  [[nodiscard]] std::size_t ReadCount();
  // Reads both the byte form and the 16-bit character form (converted to UTF-8).
  [[nodiscard]] std::string ReadString();
  // The object read, which the archive owns until TakeCreatedObjects(); null for a null
  // reference. A back-reference gives the object read earlier.
  [[nodiscard]] ArchiveObject* ReadObject();

  // The classes that ReadObject may create, with the schema their records have.
  void RegisterClass(const std::string& className, std::uint16_t schema, Factory factory);
  // Every object that ReadObject created so far, in the order of creation; the archive keeps
  // its references to them for back-references, so the caller must keep them alive while it
  // reads on.
  [[nodiscard]] std::vector<std::unique_ptr<ArchiveObject>> TakeCreatedObjects();

  [[nodiscard]] const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
  [[nodiscard]] std::size_t Position() const { return m_pos; }
  [[nodiscard]] bool AtEnd() const { return m_pos >= m_bytes.size(); }

 private:
  explicit Archive(bool storing) : m_storing(storing) {}
  void Need(std::size_t n, const char* what) const;
  void WriteClass(const ArchiveObject& object);

  struct Registered {
    std::uint16_t schema = 0;
    Factory factory;
  };
  // One entry per index of the shared class-and-object table; index 0 is the null reference.
  struct LoadEntry {
    const std::string* className = nullptr;  // a class entry
    ArchiveObject* object = nullptr;         // an object entry
  };

  bool m_storing;
  std::vector<std::uint8_t> m_bytes;
  std::size_t m_pos = 0;
  std::uint32_t m_mapCount = 1;
  std::unordered_map<const ArchiveObject*, std::uint32_t> m_storedObjects;
  std::unordered_map<std::string, std::uint32_t> m_storedClasses;
  std::map<std::string, Registered> m_registry;
  std::vector<LoadEntry> m_loaded{LoadEntry{}};
  std::vector<std::unique_ptr<std::string>> m_classNames;
  std::vector<std::unique_ptr<ArchiveObject>> m_created;
  int m_depth = 0;
};

}  // namespace kauri
