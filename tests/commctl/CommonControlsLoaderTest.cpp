/*
 * Tests CommonControlsLoader against FakePlatform, which counts and logs the platform calls and
 * exports the library functions defined here. The load tests trace the order of platform calls for
 * each mix of failures, and check that the load runs once for repeated and concurrent callers. The
 * forwarding tests check that arguments and results pass through unchanged. The fallback tests
 * check what each function returns, writes and shows when the library or one export is missing.
 * The shared Received record is reset before each checked call, so its fields reflect that call
 * alone.
 */
#include "plugin/commctl/CommonControlsLoader.h"

#include "tests/commctl/FakePlatform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace vantik::commctl {
namespace {

using testing::fakeHandle;
using testing::FakePlatform;

// The library's functions as the fake exports them: each records what it was given and
// answers with a value no stand-in would give, so a test sees both directions.
struct Received {
    // The four exported functions share these fields. Each function sets only the fields for its
    // own parameters and leaves the rest as they were.
    HWND window = nullptr;
    SUBCLASSPROC procedure = nullptr;
    UINT_PTR id = 0;
    DWORD_PTR refData = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    const TASKDIALOGCONFIG* config = nullptr;
    int* pressed = nullptr;
    int* radio = nullptr;
    BOOL* verification = nullptr;
};
// The exported functions are plain function pointers with no context argument, so they can only
// record into one global.
Received received;

// Each result differs from the matching fallback value (FALSE, the platform's default procedure
// result, S_OK, IDOK), so a matching result proves the library function ran.
constexpr BOOL kSetResult = 7;
constexpr BOOL kRemoveResult = 9;
// The value needs more than 32 bits, so a result narrowed on the way back would no longer compare
// equal.
constexpr LRESULT kDefProcResult = 0x123456789;
// A negative value, which cannot be mistaken for the S_OK the fallback returns.
constexpr HRESULT kTaskDialogResult = static_cast<HRESULT>(0x80004005u);
constexpr int kDialogPressed = 42;

BOOL librarySetWindowSubclass(HWND w, SUBCLASSPROC p, UINT_PTR id, DWORD_PTR ref)
{
    received.window = w;
    received.procedure = p;
    received.id = id;
    received.refData = ref;
    return kSetResult;
}
BOOL libraryRemoveWindowSubclass(HWND w, SUBCLASSPROC p, UINT_PTR id)
{
    received.window = w;
    received.procedure = p;
    received.id = id;
    return kRemoveResult;
}
LRESULT libraryDefSubclassProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    received.window = w;
    received.message = m;
    received.wParam = wp;
    received.lParam = lp;
    return kDefProcResult;
}
HRESULT libraryTaskDialogIndirect(const TASKDIALOGCONFIG* c, int* pressed, int* radio, BOOL* verification)
{
    received.config = c;
    received.pressed = pressed;
    received.radio = radio;
    received.verification = verification;
    // Only pressed is written, while radio and verification stay as they were. The forwarding test
    // uses this to show that the loader writes nothing of its own when the library answers.
    if (pressed != nullptr)
        *pressed = kDialogPressed;
    return kTaskDialogResult;
}

// Only its address is used: it is passed along and compared, never called.
LRESULT someSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR) { return 0; }

void exportAll(FakePlatform& fake)
{
    // The keys must match the names that find looks up. Each entry is stored as FARPROC and cast
    // back to the matching Fn type, so its signature must equal that alias.
    fake.exports = {
        {"SetWindowSubclass", reinterpret_cast<FARPROC>(&librarySetWindowSubclass)},
        {"RemoveWindowSubclass", reinterpret_cast<FARPROC>(&libraryRemoveWindowSubclass)},
        {"DefSubclassProc", reinterpret_cast<FARPROC>(&libraryDefSubclassProc)},
        {"TaskDialogIndirect", reinterpret_cast<FARPROC>(&libraryTaskDialogIndirect)},
    };
}

// Calls every function once with throwaway arguments.
void callAll(CommonControlsLoader& loader)
{
    // A default config has null title and content, so the fallback shows the default caption and
    // empty text.
    const TASKDIALOGCONFIG config;
    int pressed = 0;
    // Each of the four functions is called once per round, so with every export present a round
    // costs four findFunction lookups.
    loader.setWindowSubclass(nullptr, &someSubclassProc, 1, 0);
    loader.removeWindowSubclass(nullptr, &someSubclassProc, 1);
    loader.defSubclassProc(nullptr, 0, 0, 0);
    loader.taskDialogIndirect(&config, &pressed, nullptr, nullptr);
}

TEST(CommonControlsLoader, AsksForTheManifestContextOfThisModule)
{
    FakePlatform fake;
    CommonControlsLoader loader(fake);
    loader.loadCommonControls();
    // 0x88 is ACTCTX_FLAG_RESOURCE_NAME_VALID (0x08) combined with ACTCTX_FLAG_HMODULE_VALID
    // (0x80), and 2 is kManifestResourceId.
    EXPECT_EQ(fake.lastRequest.flags, 0x88u);
    EXPECT_EQ(fake.lastRequest.resourceId, 2u);
    // The request must name the module the platform reports as this library's own, since that
    // module holds the manifest.
    EXPECT_EQ(fake.lastRequest.module, fake.self);
}

TEST(CommonControlsLoader, LoadPathsForEachWayTheSystemCanFail)
{
    // Two distinct handles, so the result shows whether the fresh load or the resident copy was
    // taken.
    const HMODULE lib = fakeHandle<HMODULE>(0x3000);
    const HMODULE resident = fakeHandle<HMODULE>(0x4000);
    struct Case {
        const char* name;
        bool contextCreated;
        bool activated;
        bool loads;
        bool resident;
        HMODULE expected;
        std::vector<std::string> calls;
    };
    // Each log follows loadOnce. thisModule and create always come first; activate happens only
    // with a context, and deactivate only after a successful activation. release follows every
    // created context, and findLoaded comes only when the load returned nullptr, after the context
    // has been cleaned up.
    const Case cases[] = {
        {"everything works",
         true,
         true,
         true,
         false,
         lib,
         {"thisModule", "create", "activate", "load comctl32.dll", "deactivate", "release"}},
        {"no context: plain load", false, false, true, false, lib, {"thisModule", "create", "load comctl32.dll"}},
        {"activation fails: load anyway, nothing to deactivate",
         true,
         false,
         true,
         false,
         lib,
         {"thisModule", "create", "activate", "load comctl32.dll", "release"}},
        {"load fails: take the resident copy",
         true,
         true,
         false,
         true,
         resident,
         {"thisModule", "create", "activate", "load comctl32.dll", "deactivate", "release", "findLoaded comctl32.dll"}},
        {"nothing at all",
         false,
         false,
         false,
         false,
         nullptr,
         {"thisModule", "create", "load comctl32.dll", "findLoaded comctl32.dll"}},
    };
    for (const Case& c : cases) {
        FakePlatform fake;
        // Each case sets four platform answers: whether a context is created, whether activation
        // succeeds, what loadLibrary returns and what findLoadedModule returns.
        if (!c.contextCreated)
            fake.context = nullptr;
        fake.activationSucceeds = c.activated;
        fake.library = c.loads ? lib : nullptr;
        fake.alreadyLoaded = c.resident ? resident : nullptr;
        CommonControlsLoader loader(fake);
        EXPECT_EQ(loader.loadCommonControls(), c.expected) << c.name;
        EXPECT_EQ(fake.log(), c.calls) << c.name;
    }
}

// A failed load is never retried, and a good one never repeated, however the calls come.
// Functions are looked up on every forwarding call; only the library is kept.
TEST(CommonControlsLoader, LoadsOnceWhateverTheNumberOfCalls)
{
    // Both branches matter: when the first load has failed, the once-only rule means nullptr is
    // kept rather than retried.
    const bool libraryPresent[] = {true, false};
    for (bool present : libraryPresent) {
        FakePlatform fake;
        if (!present)
            fake.library = nullptr;
        exportAll(fake);
        CommonControlsLoader loader(fake);
        const HMODULE first = loader.loadCommonControls();
        constexpr int kRounds = 3;
        for (int i = 0; i < kRounds; ++i) {
            callAll(loader);
            // Later calls return the first result, including nullptr.
            EXPECT_EQ(loader.loadCommonControls(), first);
        }
        // The loop makes 16 calls to loadCommonControls: 1 direct call, then 3 rounds of 4
        // forwarded calls plus 1 direct. The platform still sees one create and one load.
        EXPECT_EQ(fake.createCalls.load(), 1) << "present " << present;
        EXPECT_EQ(fake.loadCalls.load(), 1) << "present " << present;
        // With the library present, 4 functions times 3 rounds gives 12 lookups, since no function
        // pointer is kept. Without it, find returns before findFunction, giving 0.
        EXPECT_EQ(fake.findFunctionCalls.load(), present ? 4 * kRounds : 0) << "present " << present;
    }
}

TEST(CommonControlsLoader, RacingFirstCallsLoadOnce)
{
    const bool libraryPresent[] = {true, false};
    for (bool present : libraryPresent) {
        FakePlatform fake;
        if (!present)
            fake.library = nullptr;
        fake.loadDelay = std::chrono::milliseconds(20);  // keeps the first loader busy while others arrive
        CommonControlsLoader loader(fake);

        constexpr int kThreads = 8;
        constexpr int kCallsPerThread = 50;
        // The latch releases all eight threads together, so their first calls overlap the
        // slowed-down load.
        std::latch start(kThreads);
        // Each thread writes only its own slot, so no lock is needed; join makes the writes
        // visible to the checks below.
        std::vector<HMODULE> seen(kThreads);
        std::atomic<int> wrongResults{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                seen[t] = loader.loadCommonControls();
                for (int i = 0; i < kCallsPerThread; ++i) {
                    // Nothing is exported, so these take the stand-ins whether or not the library loaded.
                    if (loader.setWindowSubclass(nullptr, &someSubclassProc, 1, 0) != FALSE)
                        ++wrongResults;
                    // The fallback defSubclassProc returns whatever the platform's default window
                    // procedure gives.
                    if (loader.defSubclassProc(nullptr, 0, 0, 0) != fake.defaultProcResult)
                        ++wrongResults;
                }
            });
        }
        for (std::thread& th : threads)
            th.join();

        // call_once makes the other threads wait until the first load finishes, so eight racing
        // callers still cause a single create and load.
        EXPECT_EQ(fake.createCalls.load(), 1) << "present " << present;
        EXPECT_EQ(fake.loadCalls.load(), 1) << "present " << present;
        EXPECT_EQ(wrongResults.load(), 0) << "present " << present;
        // Every thread got the decided handle, nullptr included, so none returned before the load
        // finished.
        for (HMODULE h : seen)
            EXPECT_EQ(h, present ? fake.library : nullptr) << "present " << present;
    }
}

TEST(CommonControlsLoader, ForwardsArgumentsAndResultsUnchanged)
{
    FakePlatform fake;
    exportAll(fake);
    CommonControlsLoader loader(fake);
    // A non-null handle with a recognisable value, so a dropped or swapped window argument would
    // show.
    const HWND window = fakeHandle<HWND>(0xABC0);

    // The reset stops fields left over from an earlier call from making a check pass.
    received = {};
    EXPECT_EQ(loader.setWindowSubclass(window, &someSubclassProc, 0x51, 0xFEEDFACEu), kSetResult);
    EXPECT_EQ(received.window, window);
    EXPECT_EQ(received.procedure, &someSubclassProc);
    EXPECT_EQ(received.id, 0x51u);
    EXPECT_EQ(received.refData, 0xFEEDFACEu);

    received = {};
    EXPECT_EQ(loader.removeWindowSubclass(window, &someSubclassProc, 0x52), kRemoveResult);
    EXPECT_EQ(received.window, window);
    EXPECT_EQ(received.procedure, &someSubclassProc);
    EXPECT_EQ(received.id, 0x52u);

    // Full-width values survive: nothing narrows a parameter on the way.
    received = {};
    // wParam is the largest value but one, and lParam is a negative number that needs the high
    // bits. Truncation or a lost sign would change either.
    const WPARAM wParam = ~WPARAM{0} - 1;
    const LPARAM lParam = -0x7000000000000001;
    EXPECT_EQ(loader.defSubclassProc(window, 0x0210, wParam, lParam), kDefProcResult);
    EXPECT_EQ(received.window, window);
    EXPECT_EQ(received.message, 0x0210u);
    EXPECT_EQ(received.wParam, wParam);
    EXPECT_EQ(received.lParam, lParam);

    received = {};
    // Aggregate order is cbSize, hwndParent, pszWindowTitle, pszContent.
    const TASKDIALOGCONFIG config{sizeof(TASKDIALOGCONFIG), window, L"Title", L"Body"};
    // -1 marks an out value as unwritten; the fallback would set pressed to IDOK, radio to 0 and
    // verification to FALSE.
    int pressed = -1, radio = -1;
    BOOL verification = -1;
    EXPECT_EQ(loader.taskDialogIndirect(&config, &pressed, &radio, &verification), kTaskDialogResult);
    EXPECT_EQ(received.config, &config);
    EXPECT_EQ(received.pressed, &pressed);
    EXPECT_EQ(received.radio, &radio);
    EXPECT_EQ(received.verification, &verification);
    EXPECT_EQ(pressed, kDialogPressed);  // the library's answer, not the stand-in's
    // radio and verification keep -1 because only the library function may write them, and it
    // writes neither.
    EXPECT_EQ(radio, -1);
    EXPECT_EQ(verification, -1);

    // Neither platform fallback ran while the library answered.
    EXPECT_TRUE(fake.messageBoxes.empty());
    EXPECT_TRUE(fake.defaultProcCalls.empty());
}

// The stand-ins, both when the library is missing and when it lacks the function.
TEST(CommonControlsLoader, StandInsWhenTheLibraryOrTheFunctionIsMissing)
{
    // Clearing fake.library leaves no module to search, and clearing the exports leaves a loaded
    // library whose lookups all come back empty. Both paths end in the same fallbacks.
    const char* situations[] = {"library missing", "function missing"};
    for (const char* situation : situations) {
        FakePlatform fake;
        if (std::string(situation) == "library missing")
            fake.library = nullptr;
        else
            fake.exports.clear();
        CommonControlsLoader loader(fake);
        const HWND window = fakeHandle<HWND>(0xABC0);

        EXPECT_EQ(loader.setWindowSubclass(window, &someSubclassProc, 1, 2), FALSE) << situation;
        EXPECT_EQ(loader.removeWindowSubclass(window, &someSubclassProc, 1), FALSE) << situation;

        // The fallback passes all four arguments to the platform's default window procedure and
        // returns its result unchanged.
        EXPECT_EQ(loader.defSubclassProc(window, 0x0201, 3, -4), fake.defaultProcResult) << situation;
        ASSERT_EQ(fake.defaultProcCalls.size(), 1u) << situation;
        EXPECT_EQ(fake.defaultProcCalls[0].window, window);
        EXPECT_EQ(fake.defaultProcCalls[0].message, 0x0201u);
        EXPECT_EQ(fake.defaultProcCalls[0].wParam, 3u);
        EXPECT_EQ(fake.defaultProcCalls[0].lParam, -4);

        const TASKDIALOGCONFIG config{sizeof(TASKDIALOGCONFIG), window, L"Title", L"Body"};
        int pressed = -1, radio = -1;
        BOOL verification = -1;
        EXPECT_EQ(loader.taskDialogIndirect(&config, &pressed, &radio, &verification), S_OK) << situation;
        EXPECT_EQ(pressed, IDOK) << situation;
        EXPECT_EQ(radio, 0) << situation;
        EXPECT_EQ(verification, FALSE) << situation;
        ASSERT_EQ(fake.messageBoxes.size(), 1u) << situation;
        EXPECT_EQ(fake.messageBoxes[0].parent, window);
        // The content becomes the box text and the window title becomes its caption, under one OK
        // button.
        EXPECT_EQ(fake.messageBoxes[0].text, "Body");
        EXPECT_EQ(fake.messageBoxes[0].caption, "Title");
        EXPECT_EQ(fake.messageBoxes[0].style, MB_OK);
    }
}

// Each function is looked up on its own: one missing export does not take the others down.
TEST(CommonControlsLoader, OnlyTheMissingFunctionFallsBack)
{
    FakePlatform fake;
    exportAll(fake);
    // Only DefSubclassProc falls back. The calls before and after it reach the library, because a
    // failed lookup is not remembered and does not affect the other names.
    fake.exports.erase("DefSubclassProc");
    CommonControlsLoader loader(fake);
    EXPECT_EQ(loader.setWindowSubclass(nullptr, &someSubclassProc, 1, 0), kSetResult);
    EXPECT_EQ(loader.defSubclassProc(nullptr, 0, 0, 0), fake.defaultProcResult);
    EXPECT_EQ(loader.removeWindowSubclass(nullptr, &someSubclassProc, 1), kRemoveResult);
}

TEST(CommonControlsLoader, MessageBoxStandInCaptionAndText)
{
    // Both values are below 0x10000, so isResourceNumber treats them as resource numbers that must
    // not be read.
    const LPCWSTR resourceTitle = reinterpret_cast<LPCWSTR>(std::uintptr_t{101});
    const LPCWSTR resourceContent = reinterpret_cast<LPCWSTR>(std::uintptr_t{102});
    struct Case {
        LPCWSTR title;
        LPCWSTR content;
        const char* caption;
        const char* text;
    };
    // nullptr also counts as a resource number because 0 is below 0x10000. A missing title
    // therefore gives the default caption, and missing content gives empty text.
    const Case cases[] = {
        {L"Save failed", L"Disk full", "Save failed", "Disk full"},
        {nullptr, L"Disk full", "VANTIK 2", "Disk full"},
        {L"Save failed", nullptr, "Save failed", ""},
        {nullptr, nullptr, "VANTIK 2", ""},
        {L"", L"", "", ""},  // an empty title is a title
        // Resource numbers are no strings: never read, shown as if absent.
        {resourceTitle, resourceContent, "VANTIK 2", ""},
    };
    for (const Case& c : cases) {
        FakePlatform fake;
        // Without the library, every call goes through the message-box fallback.
        fake.library = nullptr;
        CommonControlsLoader loader(fake);
        const TASKDIALOGCONFIG config{sizeof(TASKDIALOGCONFIG), nullptr, c.title, c.content};
        // Null out pointers are accepted; the fallback checks each one before writing.
        EXPECT_EQ(loader.taskDialogIndirect(&config, nullptr, nullptr, nullptr), S_OK);
        ASSERT_EQ(fake.messageBoxes.size(), 1u);
        EXPECT_EQ(fake.messageBoxes[0].caption, c.caption) << c.caption << " / " << c.text;
        EXPECT_EQ(fake.messageBoxes[0].text, c.text) << c.caption << " / " << c.text;
    }
}

// Each out value is written only when its pointer is given; without a configuration
// there is nothing to show.
TEST(CommonControlsLoader, TaskDialogStandInWithMissingPointers)
{
    struct Case {
        bool config, pressed, radio, verification;
    };
    // The cases cover a config alone, the out values alone, nothing at all, and a mix with radio
    // left out.
    const Case cases[] = {
        {true, false, false, false},
        {false, true, true, true},
        {false, false, false, false},
        {true, true, false, true},
    };
    for (const Case& c : cases) {
        FakePlatform fake;
        fake.library = nullptr;
        CommonControlsLoader loader(fake);
        const TASKDIALOGCONFIG config{sizeof(TASKDIALOGCONFIG), nullptr, nullptr, L"Body"};
        int pressed = -1, radio = -1;
        BOOL verification = -1;
        const HRESULT result =
            loader.taskDialogIndirect(c.config ? &config : nullptr, c.pressed ? &pressed : nullptr,
                                      c.radio ? &radio : nullptr, c.verification ? &verification : nullptr);
        EXPECT_EQ(result, S_OK);
        // Outputs that were not asked for keep their -1, and those that were get the fallback
        // values.
        EXPECT_EQ(pressed, c.pressed ? IDOK : -1);
        EXPECT_EQ(radio, c.radio ? 0 : -1);
        EXPECT_EQ(verification, c.verification ? FALSE : -1);
        // The result is S_OK in every case, but a message box appears only when a config was
        // given.
        EXPECT_EQ(fake.messageBoxes.size(), c.config ? 1u : 0u);
    }
}

}  // namespace
}  // namespace vantik::commctl
