// File helpers of the data tools.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The whole file; false when it cannot be read.
bool MkFile_Read(const std::string& path, std::string* out);

// Writes the bytes beside `path` and renames them over it, making its
// directories first, so that a failed run leaves no cut file. The reason
// ("PATH: ...") on failure, else empty.
std::string MkFile_WriteReplacing(const std::string& path, const std::vector<uint8_t>& bytes);
