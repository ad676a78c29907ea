#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantik::ui {

// What the framework draws itself inside the editor, in the editor's palette and typeface: the pop-up menus (a
// knob's, a text field's), the text caret, the text selection and the slider's number box and its typing. Set on the plate, so
// every component of the editor draws with it; at the plate's scale, and menus at their target's scale.
class EditorLook : public juce::LookAndFeel_V4 {
public:
    static constexpr juce::uint32 kMenuBackground = 0xff1a120e;
    static constexpr juce::uint32 kMenuOutline = 0xffe8683a;
    static constexpr juce::uint32 kMenuText = 0xfff0d7b0;
    static constexpr juce::uint32 kMenuHighlight = 0xff3a2016;
    static constexpr juce::uint32 kMenuHighlightedText = 0xfff5aa64;
    static constexpr juce::uint32 kCaret = 0xfff5aa64;
    // The value arc's glow as it shows over a field's background, opaque so the selected text stays crisp.
    static constexpr juce::uint32 kSelection = 0xff773922;
    static constexpr juce::uint32 kSelectedText = 0xfffad6aa;
    static constexpr juce::uint32 kFocusedOutline = 0xffe8683a;  // a text field taking typing
    static constexpr float kMenuFontHeight = 15.0f;
    static constexpr int kMenuItemHeight = 26;
    static constexpr float kNumberBoxFontHeight = 14.0f;
    // Text stands this far inside its field's frame, as in the editor's buttons and lists.
    static constexpr int kTextInset = 8;

    EditorLook();
    ~EditorLook() override;

    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    juce::Label* createSliderTextBox(juce::Slider& slider) override;
    juce::CaretComponent* createCaretComponent(juce::Component* keyFocusOwner) override;
};

}  // namespace vantik::ui
