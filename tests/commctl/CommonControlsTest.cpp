#include "plugin/commctl/CommonControls.h"

#include <gtest/gtest.h>

namespace vantik::commctl {
namespace {

LRESULT someSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR) { return 0; }

// This system has no common-controls library: the process-wide functions link, load
// nothing and answer with their stand-ins.
TEST(CommonControls, ProcessWideFunctionsFallBackWithoutTheLibrary)
{
    EXPECT_EQ(loadCommonControls(), nullptr);
    EXPECT_EQ(SetWindowSubclass(nullptr, &someSubclassProc, 1, 0), FALSE);
    EXPECT_EQ(RemoveWindowSubclass(nullptr, &someSubclassProc, 1), FALSE);
    EXPECT_EQ(DefSubclassProc(nullptr, 0x0010, 0, 0), 0);

    const TASKDIALOGCONFIG config{sizeof(TASKDIALOGCONFIG), nullptr, nullptr, L"Body"};
    int pressed = -1, radio = -1;
    BOOL verification = -1;
    EXPECT_EQ(TaskDialogIndirect(&config, &pressed, &radio, &verification), S_OK);
    EXPECT_EQ(pressed, IDOK);
    EXPECT_EQ(radio, 0);
    EXPECT_EQ(verification, FALSE);
    EXPECT_EQ(loadCommonControls(), nullptr);
}

}  // namespace
}  // namespace vantik::commctl
