/*
 * Encodes raw 8-bit RGB or RGBA rows as a PNG file and writes bytes to disk. encodePng first
 * checks the buffer's size. It then filters each row with whichever of the five PNG filters scores
 * lowest, and compresses all filtered rows with zlib into a single IDAT chunk. Finally it wraps
 * that chunk with the signature, an IHDR header and IEND. putChunk frames each chunk with its
 * length and a CRC.
 */
#include "tools/art/Png.h"

#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace vantik::art {
namespace {

// Big-endian, as PNG requires for chunk lengths, CRCs and header fields.
void putU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(std::uint8_t(v >> 24));
    out.push_back(std::uint8_t(v >> 16));
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}

void putChunk(std::vector<std::uint8_t>& out, const char type[4], const std::vector<std::uint8_t>& data)
{
    putU32(out, std::uint32_t(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers the type and the data but not the length, which is why start is taken after
    // the length is written.
    const uLong crc = crc32(0L, out.data() + start, uInt(out.size() - start));
    putU32(out, std::uint32_t(crc));
}

// Picks whichever of left (a), above (b) or upper-left (c) lies nearest to a + b - c, with ties
// going to a, then b. For a=10, b=20, c=15: p=15 and the distances are 5, 5 and 0, so c wins.
int paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// One filtered row: the filter type byte, then the filtered bytes.
std::vector<std::uint8_t> filterRow(int type, const std::uint8_t* row, const std::uint8_t* above, std::size_t length,
                                    int bpp)
{
    std::vector<std::uint8_t> out(length + 1);
    out[0] = std::uint8_t(type);
    for (std::size_t i = 0; i < length; ++i) {
        // Neighbours outside the image count as 0: a is taken bpp bytes back in the same channel
        // of the previous pixel, so it is 0 for the first pixel; b and c are 0 on the top row.
        const int a = i >= std::size_t(bpp) ? row[i - std::size_t(bpp)] : 0;
        const int b = above != nullptr ? above[i] : 0;
        const int c = (above != nullptr && i >= std::size_t(bpp)) ? above[i - std::size_t(bpp)] : 0;
        int predictor = 0;
        switch (type) {
        case 1:
            predictor = a;
            break;
        case 2:
            predictor = b;
            break;
        case 3:
            // Summed in int before halving, so the average of two bytes cannot wrap at 255.
            predictor = (a + b) / 2;
            break;
        case 4:
            predictor = paeth(a, b, c);
            break;
        default:
            break;
        }
        // The cast wraps the difference modulo 256; a decoder adds the same predictor back with
        // the same wrap.
        out[i + 1] = std::uint8_t(row[i] - predictor);
    }
    return out;
}

// The usual heuristic: the filter whose output, read as signed bytes, has the smallest sum of magnitudes.
std::vector<std::uint8_t> bestFilteredRow(const std::uint8_t* row, const std::uint8_t* above, std::size_t length,
                                          int bpp)
{
    std::vector<std::uint8_t> best;
    // -1 means no candidate yet, so filter 0 is always taken first; a later filter replaces it
    // only on a strictly lower score, so ties keep the lower type.
    long bestScore = -1;
    for (int type = 0; type < 5; ++type) {
        auto candidate = filterRow(type, row, above, length, bpp);
        long score = 0;
        for (std::size_t i = 1; i < candidate.size(); ++i)
            score += std::abs(int(std::int8_t(candidate[i])));
        if (bestScore < 0 || score < bestScore) {
            bestScore = score;
            best = std::move(candidate);
        }
    }
    return best;
}

}  // namespace

std::vector<std::uint8_t> encodePng(const std::vector<std::uint8_t>& pixels, int width, int height, int channels)
{
    const std::size_t stride = std::size_t(width) * std::size_t(channels);
    // Rejects a buffer whose size is not width * channels * height, and any channel count other
    // than 3 or 4, before reading it.
    if (pixels.size() != stride * std::size_t(height) || (channels != 3 && channels != 4))
        throw std::invalid_argument("pixel data does not match the picture's size");

    std::vector<std::uint8_t> filtered;
    filtered.reserve((stride + 1) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels.data() + stride * std::size_t(y);
        // The top row has no row above; filterRow treats the missing row as zeros.
        const std::uint8_t* above = y > 0 ? row - stride : nullptr;
        const auto line = bestFilteredRow(row, above, stride, channels);
        filtered.insert(filtered.end(), line.begin(), line.end());
    }

    // compressBound gives room for the worst case, and compress2 then lowers packedSize to the
    // bytes it actually wrote.
    uLongf packedSize = compressBound(uLong(filtered.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, filtered.data(), uLong(filtered.size()), 6) != Z_OK)
        throw std::runtime_error("zlib could not compress the picture");
    packed.resize(packedSize);

    std::vector<std::uint8_t> header;
    putU32(header, std::uint32_t(width));
    putU32(header, std::uint32_t(height));
    header.push_back(8);                      // bits per channel
    header.push_back(channels == 4 ? 6 : 2);  // colour type: RGBA or RGB
    header.push_back(0);                      // deflate
    header.push_back(0);                      // adaptive filtering
    header.push_back(0);                      // not interlaced

    std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    putChunk(file, "IHDR", header);
    putChunk(file, "IDAT", packed);
    putChunk(file, "IEND", {});
    return file;
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is checked as well, because a buffered write can first fail when it is flushed.
    return std::fclose(f) == 0 && written;
}

}  // namespace vantik::art
