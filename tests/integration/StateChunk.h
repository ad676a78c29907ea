#pragma once

// The plug-in's own state chunk as it travels inside a JUCE host's state: the host wraps the component's state
// (the plug-in's chunk followed by the framework's private trailer) as base64 in a "VST3PluginState" element.

#include "tests/integration/HostFixture.h"
#include "tests/support/TextDifference.h"

#include <algorithm>
#include <memory>
#include <string>

namespace vantik::testing_host {
// The component's state as the host saved it: the plug-in's chunk and the framework's trailer.
inline juce::MemoryBlock pluginChunk(juce::AudioPluginInstance& instance)
{
    return vantik::host::componentState(instance);
}

// Hands `bytes` to the plug-in as its chunk, the way a host restores a saved session, and lets the message loop
// deliver what the restore sends back.
inline void restorePluginChunk(juce::AudioPluginInstance& instance, const juce::MemoryBlock& bytes,
                               int pumpMilliseconds = 20)
{
    vantik::host::restoreComponentState(instance, bytes);
    vantik::host::pumpMessages(pumpMilliseconds);
}

// The element of a plug-in chunk, or nothing when it holds none.
inline std::unique_ptr<juce::XmlElement> chunkElement(const juce::MemoryBlock& chunk)
{
    return juce::AudioProcessor::getXmlFromBinary(chunk.getData(), (int) chunk.getSize());
}

inline juce::MemoryBlock chunkOf(const juce::XmlElement& element)
{
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary(element, chunk);
    return chunk;
}

// The patch text a plug-in would save right now.
inline std::string savedPatchText(juce::AudioPluginInstance& instance)
{
    const auto element = chunkElement(pluginChunk(instance));
    return element != nullptr ? element->getStringAttribute("patch").toStdString() : std::string();
}

// "" when the chunks are the same bytes, else the first attribute (and for the patch text, the first line) that
// differs.
inline std::string chunkDifference(const juce::MemoryBlock& actual, const juce::MemoryBlock& expected)
{
    if (actual == expected)
        return {};
    const auto a = chunkElement(actual);
    const auto e = chunkElement(expected);
    if (a == nullptr || e == nullptr)
        return a == nullptr ? "no element in the actual chunk" : "no element in the expected chunk";
    if (a->getTagName() != e->getTagName())
        return "tag " + a->getTagName().toStdString() + " where " + e->getTagName().toStdString() + " was expected";
    for (const auto* element : {a.get(), e.get()})
        for (int i = 0; i < element->getNumAttributes(); ++i) {
            const auto name = element->getAttributeName(i);
            const std::string x = a->getStringAttribute(name, "(missing)").toStdString();
            const std::string y = e->getStringAttribute(name, "(missing)").toStdString();
            if (x != y) {
                const std::string what =
                    name == "patch" ? vantik::test::textDifference(x, y) : x + " where " + y + " was expected";
                return name.toStdString() + ": " + what;
            }
        }
    return "same element, other bytes";
}

inline juce::String fromStd(const std::string& text) { return juce::String::fromUTF8(text.data(), (int) text.size()); }
}  // namespace vantik::testing_host
