// Not a check: writes pictures of the editor while it plays, for the documentation (scripts/screenshots runs it
// with --gtest_also_run_disabled_tests and VANTIK_PICTURES_DIR set).

#include "tests/editor/EditorFixture.h"

#include <cstdlib>

namespace vantik::test {
namespace {

class EditorPictures : public EditorFixture {};

void writePng(const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
}

TEST_F(EditorPictures, DISABLED_WriteTheEditorPlaying)
{
    const char* dir = std::getenv("VANTIK_PICTURES_DIR");
    ASSERT_NE(dir, nullptr) << "set VANTIK_PICTURES_DIR";

    // A routed cutoff: macro 1 and modulation slot 1, so its rings and the modulated dot show.
    auto extras = processor.readExtras();
    extras.route[ModDest::FilterCutoff][0] = {ModSource::Macro1, 0.5f};
    extras.route[ModDest::FilterCutoff][1] = {ModSource::Slot1, -0.3f};
    processor.publishExtras(extras);
    if (auto* macro = processor.getParameterById("macro1"))
        macro->setValueNotifyingHost(0.6f);

    processor.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    for (int note : {48, 55, 64})
        midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8) 100), 0);

    auto& e = openEditor();
    for (int block = 0; block < 40; ++block) {
        buffer.clear();
        processor.processBlock(buffer, midi);
        midi.clear();
        e.getImpl()->tick(false);
        pumpMessages(5);
    }
    writePng(e.createComponentSnapshot(e.getLocalBounds(), true, 1.0f),
             juce::File(juce::String(dir)).getChildFile("editor-playing.png"));
}

}  // namespace
}  // namespace vantik::test
