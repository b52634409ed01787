// zip: reading one entry of a ZIP archive held in memory, for the DOCX reader. Only
// what a Word file needs: the end-of-central-directory record (found backwards within
// the largest archive comment), one walk of the central directory up to the wanted
// name, the local header, and entries stored (method 0) or deflated (method 8).
// ZIP64 and encryption are not looked at; the sizes and the CRC-32 are the central
// directory's, so entries with a trailing data descriptor read correctly.
//
// An entry is read whole or not at all: its bytes must be exactly as many as the
// central directory declares (a deflate stream is inflated one byte past that, so a
// stream that says less than it holds is caught without inflating the rest) and match
// its CRC-32; otherwise the archive is damaged, never a shorter text read as whole.
//
// Keeps no state; safe from any thread. Memory: the inflated output of one entry,
// capped at 64 MiB whatever the stream would produce.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "documentos/extraccion.h"
#include "plataforma/bytes.h"

namespace extraccion {

// The most bytes an entry may declare, and the most an inflation ever produces.
inline constexpr std::uint64_t kMaximoEntradaZip = 67'108'864;

// The bytes of the entry named exactly `nombre` (case-sensitive). Failures are
// `NoEs` (no ZIP signature at the start, claimed as docx) or `Danado` with the
// failing check.
std::expected<plataforma::Bytes, ErrorExtraccion> leer_entrada_zip(plataforma::VistaBytes archivo,
                                                                   std::string_view nombre);

// Inflates a raw deflate stream (RFC 1951, no zlib or gzip wrapper) up to its end or
// to `tope` bytes of output (at most the first 64 MiB), whichever comes first.
// `declarado` only sizes the first reservation (at most 1 MiB). Failure: "el flujo
// comprimido no infla: {}" with zlib's text; nothing of a failed stream is kept.
std::expected<plataforma::Bytes, std::string> inflar_entrada(plataforma::VistaBytes comprimido,
                                                             std::uint64_t declarado,
                                                             std::uint64_t tope = kMaximoEntradaZip);

}  // namespace extraccion
