// Whole files in and out, byte for byte, for the tests and benchmarks.
#pragma once

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

// The bytes of the file at `path`; "" when it cannot be read.
inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the file at `path` with `bytes`; throws when it cannot.
inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}
