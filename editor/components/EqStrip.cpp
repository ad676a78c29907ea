#include "editor/components/EqStrip.h"

#include "editor/components/EqFader.h"

namespace vantik::ui {
EqStrip::EqStrip(VantikAudioProcessor& p)
{
    static const char* labels[kBands] = {"31", "63", "125", "250", "500", "1k", "2k", "4k", "6k", "8k", "12k", "16k"};
    setName("graphic-eq");
    for (int b = 0; b < kBands; ++b) {
        faders.push_back(std::make_unique<EqFader>(p, b + 1, labels[b]));
        addAndMakeVisible(*faders.back());
    }
}
EqStrip::~EqStrip()
{
    while (!faders.empty())
        faders.pop_back();
}
void EqStrip::paint(juce::Graphics&) {}
void EqStrip::resized()
{
    const int b = (getWidth() - 44) / 12;
    for (int k = 0; k < kBands; ++k)
        faders[(size_t) k]->setBounds(k * (b + 4), 34, b, getHeight() - 34);
}
double graphicEqResponseDb(const float*, int, double) { return 0.0; }
}  // namespace vantik::ui
