#pragma once

// A minimal PNG encoder: 8-bit RGB or RGBA, one IDAT chunk, adaptive row filters, zlib at level 9.

#include <cstdint>
#include <string>
#include <vector>

namespace vantik::art {

// Rows of width * channels bytes (channels 3 or 4) as a complete PNG file.
std::vector<std::uint8_t> encodePng(const std::vector<std::uint8_t>& pixels, int width, int height, int channels);

// Writes the bytes to a file; false when it cannot.
bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace vantik::art
