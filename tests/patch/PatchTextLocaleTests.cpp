#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <string>

#include "PatchTextTestSupport.h"
#include "patch/PatchText.h"

namespace vantik {
namespace {

// A C++ numeric facet as a German or French locale has it: decimal comma, dots between groups of three.
class CommaDecimal : public std::numpunct<char> {
protected:
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

// Restores the process's global C and C++ locales however a test ends.
class GlobalLocaleGuard {
public:
    GlobalLocaleGuard() : cpp_(std::locale()), c_(std::setlocale(LC_ALL, nullptr)) {}
    ~GlobalLocaleGuard()
    {
        std::locale::global(cpp_);
        std::setlocale(LC_ALL, c_.c_str());
    }

private:
    std::locale cpp_;
    std::string c_;
};

// The name of an installed C locale whose decimal point is a comma, or empty. Leaves the C locale as it was.
std::string findCommaCLocale()
{
    const std::string before = std::setlocale(LC_ALL, nullptr);
    std::string found;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"}) {
        if (std::setlocale(LC_ALL, name) != nullptr && std::localeconv()->decimal_point[0] == ',') {
            found = name;
            break;
        }
    }
    std::setlocale(LC_ALL, before.c_str());
    return found;
}

// What the writer and reader give under the "C" locale, to compare against under a decimal comma.
struct Reference {
    Patch patch = test::everyFieldChanged(4);
    std::string text = patchToText(patch);
    Patch read;
    bool readOk = patchFromText(text, read);
};

void expectSameAsReference(const Reference& reference)
{
    EXPECT_EQ(patchToText(reference.patch), reference.text);
    Patch read;
    EXPECT_TRUE(patchFromText(reference.text, read));
    EXPECT_EQ(test::patchDifference(reference.read, read), "");
}

TEST(PatchTextLocale, CppGlobalLocaleWithDecimalCommaChangesNothing)
{
    const GlobalLocaleGuard guard;
    const Reference reference;
    ASSERT_TRUE(reference.readOk);

    std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    std::ostringstream stream;  // takes the global locale, as a careless writer's stream would
    stream << 12000.5;
    ASSERT_EQ(stream.str(), "12.000,5");

    expectSameAsReference(reference);
}

TEST(PatchTextLocale, CGlobalLocaleWithDecimalCommaChangesNothing)
{
    const std::string commaLocale = findCommaCLocale();
    if (commaLocale.empty())
        GTEST_SKIP() << "no C locale with a decimal comma is installed (locale-gen de_DE.UTF-8 provides one)";
    const GlobalLocaleGuard guard;
    const Reference reference;
    ASSERT_TRUE(reference.readOk);

    std::locale::global(std::locale(commaLocale));  // sets the C locale as well
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.1f", 0.5);
    ASSERT_STREQ(printed, "0,5");
    ASSERT_EQ(std::strtod("0.5", nullptr), 0.0);  // a careless reader would stop at the point

    expectSameAsReference(reference);
}

}  // namespace
}  // namespace vantik
