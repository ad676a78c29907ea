/*
 * Writes six seed texts for the patch-text fuzz target into the folder named by VANTIK_SEED_DIR,
 * and skips when that variable is unset. The seeds come from the writer's own Init text, a patch
 * with every field changed, and a hand-written list of edge-case lines, so the fuzzer starts from
 * both valid and malformed input.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "PatchTextTestSupport.h"
#include "patch/PatchText.h"

namespace vantik {
namespace {

// Writes the seed texts of the patch-text fuzz target. Not a check: run it on purpose when the format changes,
//   VANTIK_SEED_DIR=tools/fuzz/corpus/PatchTextFuzz build/patch_tests --gtest_also_run_disabled_tests
//       --gtest_filter='PatchTextFuzzSeeds.*'
// and commit the files.
TEST(PatchTextFuzzSeeds, DISABLED_Write)
{
    const char* dir = std::getenv("VANTIK_SEED_DIR");
    if (dir == nullptr)
        GTEST_SKIP() << "set VANTIK_SEED_DIR to the seed folder";

    const std::string init = patchToText(makeInitPatch());
    // Replaces only the first occurrence of from, which must be present in text. text is taken by
    // value, so init stays unchanged for the other seeds.
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    std::string crlf;
    // Raises one level above its range and gives the name inner and trailing spaces, then turns
    // every line feed into CR LF.
    for (char c : replaced(replaced(init, "osc1.level 0.72\n", "osc1.level 2\n"), "name Init\n", "name  Big Pad \n")) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    const std::string edits = "vantik 1\n"
                              "osc1.type 2.5\nosc2.level 0x1p-2\nosc3.pan -.5e0\nunison.voices 2.6\npolyphony 0\n"
                              "step.3.7 0.25\nstep.4.0 1\nperf.0.16 1\nseq.semi.3 -5.7\nseq.on.3 x\nseq.vel.0 nan\n"
                              "mod.5.1.src 9\nmod.5.1.depth 0.5\nmod.169.0.src 3\nmod.0.0.src 1e3\nmod.0.0.depth inf\n"
                              "panel.2.x 300\npanel.order.3 1\npanel.-1.v 1\npanel.0.z 2147483648\n"
                              "OSC1.level 0.5\nosc1.level\n\n\nfoo bar\nosc4.level 0.1\nosc4.level 0.2\n"
                              "name "
                              + std::string(44, 'a') + "\xE2\x82\xAC"
                              + "z\n"
                                "group \xC3\xA9t\xC3\xA9\n";
    const struct {
        const char* file;
        std::string text;
    } seeds[] = {
        {"init.txt", init},
        {"every-field-changed.txt", patchToText(test::everyFieldChanged(1))},
        {"crlf-edited.txt", crlf},
        {"short-edits.txt", edits},
        {"bad-parameter.txt", replaced(init, "osc3.level 0.32\n", "osc3.level abc\n")},
        {"header-only.txt", "vantik"},
    };
    for (const auto& seed : seeds) {
        // Binary mode keeps the bytes exactly as built, with no line-end translation on any
        // platform.
        std::ofstream out(std::string(dir) + "/" + seed.file, std::ios::binary);
        out << seed.text;
        ASSERT_TRUE(out.good()) << seed.file;
    }
}

}  // namespace
}  // namespace vantik
