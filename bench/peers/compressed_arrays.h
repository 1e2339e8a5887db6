#pragma once

// The inflate floor of a binary scene file: every deflated array value the
// file holds, found by walking its records (header, values, nested records
// up to each record's end offset) independently of the toolkit, then read
// straight out of the file at its offset and inflated with zlib (one
// inflater for the whole file, reset between arrays, its check value not
// computed) into one buffer that the largest array fits: the inflating
// alone, without the cost of memory to keep the arrays in.

#include <cstdint>
#include <string>
#include <vector>

namespace peers_bench {

struct CompressedArray {
    int64_t offset;     // of the deflated bytes
    uint32_t stored;    // deflated bytes
    uint64_t inflated;  // elements x element size
};

// Empty when the file is no binary scene file or holds no deflated array.
std::vector<CompressedArray> FindCompressedArrays(const std::string& path);

// Inflates every array; false when one did not inflate to its size. bytes
// gets the total inflated.
bool InflateArrays(const std::string& path, const std::vector<CompressedArray>& arrays, uint64_t& bytes);

} // namespace peers_bench
