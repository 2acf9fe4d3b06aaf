#pragma once
// Loading, saving and plausibility testing of legacy Vug data files, and the
// scan kind and axis texts derived from their headers. The record itself is
// core's TVugFile, which the scans fill on export and read on import.
//
// Layout (little-endian): header A (eight int16 at 0), header B (eight
// float32 at 16), the data block of LastChannel - FirstChannel + 1 float32,
// then the 110-byte extended block when ExtFlag = -1, a second data block of
// the same length when DataFlag = -1 and FileType <= 0, and a fit block of
// 8 x AuxWord + 4 bytes when FileType is 5 or 6 and AuxWord > 0.

#include "core/TVugFile.h"

#include <QIODevice>

#include <string>

namespace vexa {

// Size of the two headers, the least a Vug file holds.
inline constexpr int kVugHeaderBytes = 48;
inline constexpr int kVugExtBlockBytes = 110;

// Plausible Vug file: a regular file of at least 48 bytes whose headers
// pass the format's checks. A spectral file (FileType 999) needs both
// reserved words 0 and the floats at offsets 28 and 44 exactly 0; a
// time-domain file (FileType -9..14) LastChannel <= 9999, the reserved words
// 0 and the floats at 32 and 44 exactly 0. LastChannel below FirstChannel is
// never valid (the data block would have a negative size). Never throws.
bool IsValidVugFile(const std::string& path);
// The same test on the first 48 bytes of a file (fewer: not valid).
bool IsValidVugHeader(const QByteArray& bytes);

// Reads a Vug file into vug (every field replaced) and derives its range,
// kind and axis texts. A missing, short or unreadable file, or one whose
// LastChannel lies below its FirstChannel, raises EInOutError; vug is then
// left as it was.
void LoadVugFile(TVugFile& vug, const std::string& path);
// The same from any readable device (tests and the fuzz target).
void ReadVug(TVugFile& vug, QIODevice& device);

// Writes the blocks in reading order through a save file, so that a failed
// write leaves an earlier file whole. A failure is shown as "Unable to write
// to file " + path (caption "File write error", warning icon) and answers
// false. A data block (or a second data block that the header announces)
// whose length is not LastChannel - FirstChannel + 1, or a fit block of
// another size than the header announces, is such a failure: nothing is
// written.
bool SaveVugFile(const TVugFile& vug, const std::string& path);
// The file's bytes; false (out untouched) when the blocks do not match the
// header as described above.
bool SerialiseVug(const TVugFile& vug, QByteArray& out);

// The derivations LoadVugFile runs, in this order, on a filled header.
void DeriveVugRange(TVugFile& vug);
int32_t DecodeVugScanKind(const TVugFile& vug);
std::string DecodeVugXName(const TVugFile& vug);
std::string DecodeVugXUnit(const TVugFile& vug);
std::string DecodeVugYName(const TVugFile& vug);

// The 3-character kind text at offset 86 of the extended block.
inline std::string VugKindText(const TVugFile& vug) { return vug.extText(86); }

} // namespace vexa
