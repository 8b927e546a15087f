// Huffman code lengths for the -lh5- codec, exposed for its tests.
#pragma once

#include "components/kestro_export.h"

#include <QtGlobal>
#include <vector>

namespace nrv::lha_detail {

// Code lengths (1..maxLen, 0 for unused symbols) of a complete prefix code
// over the symbols of nonzero frequency; with fewer than two such symbols
// every length is 0 (the stream then names the one symbol directly).
KESTRO_EXPORT std::vector<quint8> HuffmanLengths(const std::vector<quint32>& freq, int maxLen);

} // namespace nrv::lha_detail
