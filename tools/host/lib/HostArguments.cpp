/*
 * Turns the host tool's command-line words into HostArguments using one table of option rows. The
 * same table produces the usage text, so the help and the parser list the same options.
 * parseCommandLine walks the words once. A help word ends parsing, a bare word is the bundle, and
 * an option is looked up by exact name, takes the next word if it has a value, runs the row's
 * check and then its apply. After the loop it requires a bundle, and requires --editor-shot
 * whenever --size or --page was given.
 */
#include "tools/host/lib/HostArguments.h"

#include "tools/host/lib/EditorPageClicks.h"

#include <functional>
#include <sstream>

namespace vantik::host {
namespace {
// One command-line option. An option with a `valueName` takes the next word as its value. Adding an option is
// one row here and, when it needs one, a field in HostArguments. An option whose value can be wrong has a `check`
// that names what is wrong.
struct OptionRow {
    // Matched exactly against the word, dashes included.
    const char* name;
    const char* valueName;  // nullptr: a switch
    const char* help;
    // Stores the value into the arguments; the value is empty for a switch. It runs only after
    // check has passed.
    std::function<void(HostArguments&, const juce::String&)> apply;
    // Returns an empty string when the value is acceptable, otherwise the message shown to the
    // user. nullptr accepts every value.
    std::function<std::string(const juce::String&)> check = nullptr;
};

const std::vector<OptionRow>& optionTable()
{
    // Built once and shared by the parser and usage text. Values are read leniently: --block is
    // raised to at least 1 so rendering advances, --seconds to at least 0, and a non-numeric
    // --rate or --program reads as 0.
    static const std::vector<OptionRow> rows = {
        {"--list", nullptr, "list every parameter and program",
         [](HostArguments& a, const juce::String&) { a.listParameters = true; }},
        {"--rate", "<hz>", "sample rate (48000)",
         [](HostArguments& a, const juce::String& v) { a.render.sampleRate = v.getDoubleValue(); }},
        {"--block", "<samples>", "block size (512)",
         [](HostArguments& a, const juce::String& v) { a.render.blockSize = juce::jmax(1, v.getIntValue()); }},
        {"--double", nullptr, "process in double precision",
         [](HostArguments& a, const juce::String&) { a.render.doublePrecision = true; }},
        {"--notes", "\"<list>\"", "notes as note@start+length[v velocity], e.g. \"60@0+1v100 64@0.5+1\"",
         [](HostArguments& a, const juce::String& v) { a.notes = v; }},
        {"--midi", "<file.mid>", "play a standard MIDI file",
         [](HostArguments& a, const juce::String& v) { a.midiPath = v; }},
        {"--seconds", "<s>", "length of the render (2)",
         [](HostArguments& a, const juce::String& v) { a.render.seconds = juce::jmax(0.0, v.getDoubleValue()); }},
        {"--program", "<n>", "select a program before rendering",
         [](HostArguments& a, const juce::String& v) { a.program = v.getIntValue(); }},
        {"--load-state", "<file>", "restore a state chunk before rendering",
         [](HostArguments& a, const juce::String& v) { a.loadStatePath = v; }},
        {"--save-state", "<file>", "save the state chunk after rendering",
         [](HostArguments& a, const juce::String& v) { a.saveStatePath = v; }},
        {"--out", "<file.wav>", "write the rendered audio",
         [](HostArguments& a, const juce::String& v) { a.outPath = v; }},
        {"--editor-shot", "<png>", "open the editor in a window (under xvfb-run without a display), write a PNG",
         [](HostArguments& a, const juce::String& v) { a.editorShotPath = v; }},
        {"--size", "<W>x<H>", "with --editor-shot: resize the window first, e.g. 1920x1080",
         [](HostArguments& a, const juce::String& v) { parseWindowSize(v, a.editorShot.width, a.editorShot.height); },
         [](const juce::String& v) {
             int w = 0, h = 0;
             // Parses into throwaway variables; apply parses the value again into the options once
             // this check has passed.
             return parseWindowSize(v, w, h) ? std::string() : "--size wants <width>x<height>, not " + v.toStdString();
         }},
        {"--page", "<page>", "with --editor-shot: open gear, presets, waves, random, filter, env, mod, fx, eq or 0..11",
         [](HostArguments& a, const juce::String& v) { a.editorShot.page = pageNumber(v).value_or(0); },
         [](const juce::String& v) {
             // Words pageNumber does not know are refused here, so apply's value_or(0) never takes
             // effect through the parser.
             return pageNumber(v) ? std::string() : "--page knows no page " + v.toStdString();
         }},
    };
    return rows;
}

// Help wins only over problems later on the line; a problem in an earlier word is reported first.
bool isHelp(const std::string& word) { return word == "--help" || word == "-h"; }

// The arguments in a misused result stay at their defaults.
ParsedCommandLine misused(std::string problem)
{
    ParsedCommandLine result;
    result.outcome = ParsedCommandLine::Outcome::Misused;
    result.problem = std::move(problem);
    return result;
}
}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& words)
{
    ParsedCommandLine result;
    // Remembered so that --size or --page without --editor-shot is refused after all words are
    // read, in whatever order they came.
    bool sizeOrPage = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (isHelp(word)) {
            result.outcome = ParsedCommandLine::Outcome::ShowHelp;
            return result;
        }
        // Any word not starting with '-', the empty word included, is the bundle path. A second
        // such word is refused, and the message names the first.
        if (word.empty() || word[0] != '-') {
            if (result.arguments.bundlePath.isNotEmpty())
                return misused("unexpected argument: " + word + " (the bundle is already "
                               + result.arguments.bundlePath.toStdString() + ")");
            result.arguments.bundlePath = juce::String::fromUTF8(word.c_str());
            continue;
        }
        const OptionRow* row = nullptr;
        // The option names are all distinct, so at most one row matches.
        for (const auto& r : optionTable())
            if (word == r.name)
                row = &r;
        if (row == nullptr)
            return misused("unknown option: " + word);
        juce::String value;
        if (row->valueName != nullptr) {
            // A value option as the last word is refused. Otherwise the next word is taken even if
            // it starts with '-': "--out --list" writes to a file named "--list".
            if (i + 1 >= words.size())
                return misused("option " + word + " needs a value " + row->valueName);
            value = juce::String::fromUTF8(words[++i].c_str());
        }
        if (row->check != nullptr)
            if (const auto problem = row->check(value); !problem.empty())
                return misused(problem);
        // A repeated option applies again, so its last value wins.
        row->apply(result.arguments, value);
        if (word == "--size" || word == "--page")
            sizeOrPage = true;
    }
    if (result.arguments.bundlePath.isEmpty())
        return misused("no bundle given");
    if (sizeOrPage && result.arguments.editorShotPath.isEmpty())
        return misused("--size and --page go with --editor-shot");
    result.outcome = ParsedCommandLine::Outcome::Run;
    return result;
}

std::string usageText()
{
    std::ostringstream out;
    out << "usage: vantik-host <bundle.vst3> [options]\n";
    const auto line = [&out](const std::string& left, const char* help) {
        // Pads the left column to 23 characters, or one space when it is longer. "--editor-shot
        // <png>" is 19 characters, so it gets 4 spaces.
        out << "  " << left << std::string(left.size() < 23 ? 23 - left.size() : 1, ' ') << help << "\n";
    };
    for (const auto& row : optionTable())
        line(std::string(row.name) + (row.valueName != nullptr ? std::string(" ") + row.valueName : ""), row.help);
    // Help has no table row because isHelp catches it before any lookup.
    line("--help, -h", "show this text");
    return out.str();
}
}  // namespace vantik::host
