// A number word whose NaN means "none", read as atof reads it: every
// spelling of nan gives NaN, an infinite number or one out of range is
// refused naming the word and leaves the value as it was, and the rest
// reads as the other atof-style readers read it.

#include "engine/base/ScriptNumber.h"

#include <gtest/gtest.h>
#include <tcl.h>

#include <cfloat>
#include <cmath>
#include <string>

namespace {

TEST(ScriptNumberTest, NanMeansNoneInfinityIsRefused) {
    Tcl_Interp* interp = Tcl_CreateInterp();
    struct Case {
        const char* word;
        bool taken;
        double expected;  // NaN: taken as NaN
        const char* said;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"nan", true, nan, ""},
        {"-nan", true, nan, ""},
        {"NaN", true, nan, ""},
        {"12.5", true, 12.5, ""},
        {"7x", true, 7, ""},
        {"abc", true, 0, ""},
        {"inf", false, 0, "time: expected a finite number or nan but got \"inf\""},
        {"-Infinity", false, 0, "time: expected a finite number or nan but got \"-Infinity\""},
        {"1e999", false, 0, "time: expected a finite number or nan but got \"1e999\""},
    };
    for (const Case& c : cases) {
        Tcl_ResetResult(interp);
        double value = -1;
        EXPECT_EQ(leadingDoubleOrNan(interp, "time", c.word, -DBL_MAX, DBL_MAX, value), c.taken)
            << c.word;
        EXPECT_EQ(std::string(Tcl_GetStringResult(interp)), c.said) << c.word;
        if (!c.taken)
            EXPECT_EQ(value, -1) << c.word;
        else if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(value)) << c.word;
        else
            EXPECT_EQ(value, c.expected) << c.word;
    }
    // A bounded reader names its range with the nan it also takes.
    double value = -1;
    EXPECT_FALSE(leadingDoubleOrNan(interp, "time", "-5", 0, 100, value));
    EXPECT_EQ(std::string(Tcl_GetStringResult(interp)),
              "time: expected a finite number from 0 to 100 or nan but got \"-5\"");
    EXPECT_EQ(value, -1);
    Tcl_DeleteInterp(interp);
}

}  // namespace
