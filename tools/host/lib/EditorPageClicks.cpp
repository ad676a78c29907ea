/*
 * Maps a page name or number to an editor page, and gives the plate points to click to open that
 * page. Pages with their own button need one click. The remaining pages up to the last are reached
 * through the gear menu: a click on the gear, then one on a menu item. The item's centre is
 * derived from the layout's overlay rectangle, the viewport offset and the menu spacing.
 */
#include "tools/host/lib/EditorPageClicks.h"

#include "editor/EditorLayout.h"
#include "editor/EditorPage.h"

namespace vantik::host {
namespace {
namespace L = vantik::ui::layout;
namespace Page = vantik::ui::EditorPage;

struct PageName {
    const char* name;
    int page;
};

// The editor's own names for its pages (compared exactly, as the editor does).
constexpr PageName kPageNames[] = {
    {"gear", Page::Gear},     {"browser", Page::Presets},  {"presets", Page::Presets},
    {"waves", Page::Shapes},  {"random", Page::Randomize}, {"filter", Page::Filter2},
    {"env", Page::Envelopes}, {"mod", Page::Modulation},   {"fx", Page::Fx},
    {"eq", Page::Fx},
};

constexpr int kLastPage = Page::Fx;
// The viewport of an overlay starts this far inside the overlay's top-left corner.
const juce::Point<int> kOverlayViewportOffset{14, 48};

juce::Point<float> centreOf(const juce::Rectangle<int>& r) { return r.toFloat().getCentre(); }

}  // namespace

std::optional<int> pageNumber(const juce::String& nameOrNumber)
{
    for (const auto& entry : kPageNames)
        if (nameOrNumber == entry.name)
            return entry.page;
    // Only one or two digits within 0 to the last page are accepted, and names are tried first;
    // "07" reads as page 7, while "100" and "-1" give no page.
    if (nameOrNumber.isNotEmpty() && nameOrNumber.containsOnly("0123456789") && nameOrNumber.length() <= 2) {
        const int page = nameOrNumber.getIntValue();
        if (page >= 0 && page <= kLastPage)
            return page;
    }
    return std::nullopt;
}

juce::Point<float> menuItemCentre(int page, int k)
{
    // The randomize overlay has its own rectangle; every other menu is placed in the gear page's
    // rectangle.
    const auto& rect = L::kPageRects[page == Page::Randomize ? Page::Randomize : Page::Gear];
    const auto viewport = rect.getTopLeft() + kOverlayViewportOffset;
    // The gear menu's width is the overlay's viewport width, kept at least the menu minimum, less
    // a grid margin on each side; the randomize menu uses its own fixed item width.
    const int width =
        page == Page::Randomize
            ? L::kRandomizeItemWidth
            : std::max(rect.getWidth() - 2 * kOverlayViewportOffset.x, L::kMenuMinWidth) - 2 * L::kGridMargin;
    // Items stack down from the viewport's top-left corner one pitch apart, counting k from 0, so
    // item 2 starts two pitches below item 0.
    const juce::Rectangle<int> item(L::kGridMargin, L::kGridMargin + L::kMenuItemPitch * k, width, L::kMenuItemHeight);
    return centreOf(item + viewport);
}

std::vector<juce::Point<float>> clicksForPage(int page)
{
    switch (page) {
    case Page::None:
        return {};
    case Page::Gear:
        return {centreOf(L::kGearButton)};
    case Page::Presets:
        return {centreOf(L::kPresetName)};
    case Page::Shapes:
        return {centreOf(L::kWaveName)};
    case Page::Randomize:
        return {centreOf(L::kDiceButton)};
    default:
        break;
    }
    if (page > kLastPage)
        return {};
    // The gear menu lists the pages from Filter2 onward in page order, so Filter2 is item 0 and
    // each later page is one item further down.
    return {centreOf(L::kGearButton), menuItemCentre(Page::Gear, page - Page::Filter2)};
}
}  // namespace vantik::host
