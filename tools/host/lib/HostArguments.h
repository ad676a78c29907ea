#pragma once

#include "tools/host/lib/EditorShot.h"
#include "tools/host/lib/HostedPlugin.h"

#include <string>
#include <vector>

// The host tool's command line: what to load, what to do with it, and how the words on the line map to that.
namespace vantik::host {
struct HostArguments {
    juce::String bundlePath;
    RenderOptions render;
    bool listParameters = false;
    juce::String notes, midiPath, outPath, loadStatePath, saveStatePath;
    int program = -1;             // -1: keep the plug-in's own
    juce::String editorShotPath;  // empty: no picture of the editor
    EditorShotOptions editorShot;
};

struct ParsedCommandLine {
    enum class Outcome {
        Run,       // arguments hold what to do
        ShowHelp,  // --help or -h: print the usage and succeed
        Misused    // `problem` says what was not understood
    };
    Outcome outcome = Outcome::Misused;
    HostArguments arguments;
    std::string problem;
};

// Reads the words after the program name. The bundle is the one word that is not an option.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& words);

// One line per option, generated from the same table the parser reads.
std::string usageText();
}  // namespace vantik::host
