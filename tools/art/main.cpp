// vantik-art FOLDER: draws the editor's pictures and writes them as PNG files into FOLDER.
// The output depends on nothing but this program: the same bytes on every run.

#include "tools/art/Canvas.h"
#include "tools/art/Pictures.h"
#include "tools/art/Png.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    using namespace vantik::art;
    // Exit status 2 means a wrong command line; 1 means a failure while making the folder,
    // drawing, encoding or writing.
    if (argc != 2) {
        std::fprintf(stderr, "usage: vantik-art FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    // The error_code overload reports a failure here instead of throwing; a folder that already
    // exists is not an error.
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "vantik-art: cannot make %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    try {
        // The seed starts at 1 and rises by one per picture in table order, so each picture's seed
        // is fixed by its place in the table.
        std::uint32_t seed = 1;
        for (const Picture& picture : allPictures()) {
            const Canvas canvas = picture.draw();
            // A canvas whose size disagrees with its table entry stops the run before anything is
            // written for that picture.
            if (canvas.width() != picture.width || canvas.height() != picture.height) {
                std::fprintf(stderr, "vantik-art: %s drawn at %d x %d, not %d x %d\n", picture.file, canvas.width(),
                             canvas.height(), picture.width, picture.height);
                return 1;
            }
            const auto bytes = toBytes(canvas, picture.channels, seed++);
            const auto path = (folder / picture.file).string();
            if (!writeFile(path, encodePng(bytes, picture.width, picture.height, picture.channels))) {
                std::fprintf(stderr, "vantik-art: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    } catch (const std::exception& e) {
        // Any exception from drawing, toBytes or encodePng ends the run with status 1; files
        // already written are left in place.
        std::fprintf(stderr, "vantik-art: %s\n", e.what());
        return 1;
    }
    return 0;
}
