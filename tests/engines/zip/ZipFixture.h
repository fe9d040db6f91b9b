#pragma once
// Archives made inside the tests: a plain ZIP writer that stores whatever
// raw data, method and flags it is given (so hostile names, legacy methods
// and split archives can be built), and small encoders for the legacy
// methods and Deflate64.

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

struct FixtureEntry {
  QByteArray name;
  QByteArray raw;    // the stored (compressed) bytes
  uint64_t size = 0; // unpacked size
  uint32_t crc = 0;  // of the unpacked bytes
  uint16_t method = 0;
  uint16_t flags = 0;    // general purpose bits
  uint16_t madeBy = 20;  // high byte 3 = Unix
  uint32_t external = 0; // external attributes
  uint16_t dosTime = (22 << 11) | (22 << 5);
  uint16_t dosDate = ((2002 - 1980) << 9) | (6 << 5) | 19;
};

// Little-endian fields as ZIP headers store them.
inline void Put16(QByteArray &b, uint32_t v) {
  b.append(char(v & 0xFF));
  b.append(char((v >> 8) & 0xFF));
}
inline void Put32(QByteArray &b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
inline void Put64(QByteArray &b, uint64_t v) {
  Put32(b, uint32_t(v));
  Put32(b, uint32_t(v >> 32));
}

uint32_t Crc32(const QByteArray &data);
QByteArray RawDeflate(const QByteArray &data);

FixtureEntry Stored(const QByteArray &name, const QByteArray &content);
FixtureEntry Deflated(const QByteArray &name, const QByteArray &content);
FixtureEntry Folder(const QByteArray &name);
// An entry whose raw data was made by one of the encoders below.
FixtureEntry Encoded(const QByteArray &name, const QByteArray &content, uint16_t method, const QByteArray &raw,
                     uint16_t flags = 0);

QByteArray BuildZip(const QList<FixtureEntry> &entries);
// The parts .z01, .z02, ... and last the .zip, each data part partSize bytes.
// zip64: the directory found through a zip64 end record, entries placed by the zip64 extra field.
QList<QByteArray> BuildSplitZip(const QList<FixtureEntry> &entries, int partSize, bool zip64 = false);

// Encoders that write what the decoders read.
// clearAt > 0: partial clears once that many codes are in use; clears counts them.
QByteArray ShrinkEncode(const QByteArray &data, int clearAt = 0, int *clears = nullptr);
QByteArray ReduceEncode(const QByteArray &data, int factor);
QByteArray ImplodeEncode(const QByteArray &data, bool bigWindow, bool literalTree);
// Deflate64 with one fixed-code block: literals of data, except where a
// match (distance, length) is given to start at a position.
struct Match64 {
  int at, distance, length;
};
QByteArray Deflate64Encode(const QByteArray &data, const QList<Match64> &matches);

// Deterministic pseudo-random and text-like test data.
QByteArray RandomBytes(int size, uint32_t seed);
QByteArray TextBytes(int size, uint32_t seed);
