#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

// Headless VST3 host: loads a bundle and reports what it finds.
int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: vantik-host <bundle.vst3>\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat vst3;
    vst3.findAllTypesForFile(found, juce::String(argv[1]));
    if (found.isEmpty())
    {
        std::cerr << "no plug-in found in " << argv[1] << "\n";
        return 1;
    }
    juce::String error;
    auto instance = formats.createPluginInstance(*found[0], 48000.0, 512, error);
    if (instance == nullptr)
    {
        std::cerr << "could not load: " << error << "\n";
        return 1;
    }
    std::cout << "name: " << instance->getName() << "\n"
              << "parameters: " << instance->getParameters().size() << "\n"
              << "latency: " << instance->getLatencySamples() << "\n";
    return 0;
}
