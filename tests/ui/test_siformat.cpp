#include "ui/siformat.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

TEST(SIFormat, FormatSIValue)
{
    struct Case
    {
        double x;
        const char* text;
        const char* prefix;
        double factor;
    };
    const Case cases[] = {
        {0, "0", "", 1},
        {1500, "1.5k", "k", 1e3},
        {1e6, "1M", "M", 1e6},
        {2.5e9, "2.5G", "G", 1e9},
        {-2.5e9, "-2.5G", "G", 1e9},
        {0.00125, "1.25m", "m", 1e-3},
        {0.5, "500m", "m", 1e-3},
        {47e-12, "47p", "p", 1e-12},
        {-3.3e-6, "-3.3u", "u", 1e-6},
        {3e-9, "3n", "n", 1e-9},
        {2e-15, "2f", "f", 1e-15},
        {1e-18, "1a", "a", 1e-18},
        {5e-19, "0", "", 1},
        {-5e-19, "0", "", 1}, // a negative value that prints as 0 gets no sign
        {999.9996, "1000", "", 1},
        {-12.5, "-12.5", "", 1},
        // 1 Hz resolution up to the gigahertz range
        {1234567.891, "1.234568M", "M", 1e6},
        {1234567891.25, "1.234567891G", "G", 1e9},
        {1e12, "1T", "T", 1e12},
        {3e15, "3P", "P", 1e15},
        {1e21, "1000E", "E", 1e18},
    };
    for (const auto& c : cases)
    {
        std::string prefix = "x";
        std::string text = "stale";
        EXPECT_EQ(FormatSIValue(c.x, prefix, text), c.factor) << c.x;
        EXPECT_EQ(text, c.text) << c.x;
        EXPECT_EQ(prefix, c.prefix) << c.x;
    }
}

TEST(SIFormat, NotANumberLeavesTheTexts)
{
    std::string prefix = "k";
    std::string text = "1.5k";
    EXPECT_EQ(FormatSIValue(std::nan(""), prefix, text), 1);
    EXPECT_EQ(text, "1.5k");
    EXPECT_EQ(prefix, "k");
}

TEST(SIFormat, FormatSIValueDigits)
{
    struct Case
    {
        double x;
        int n;
        const char* text;
    };
    const Case cases[] = {
        {1.5e9, 4, "1.500G"},
        {0, 4, "0.000"},
        {0.0123, 4, "0.012"}, // 1e-3 up to 1 unscaled, never an "m"
        {-0.0123, 4, "-0.012"},
        {0.5, 4, "0.500"},
        {12, 4, "12.00"},
        {123.4, 5, "123.40"},
        {123.4, 2, "123"}, // the integer part is never shortened
        {-123.4, 2, "-123"},
        {12345.678, 3, "12.3k"}, // cut, not rounded
        {123456, 2, "123k"},
        {1e6, 3, "1.00M"},
        {47e-12, 4, "47.00p"},
        {-5e-19, 4, "0.000"}, // no sign printed, none counted
        // the large letters are cut and padded like the others
        {1.5e12, 4, "1.500T"},
        {1.23456789e12, 4, "1.234T"},
        {2e18, 3, "2.00E"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatSIValueDigits(c.x, c.n), c.text) << c.x << " n " << c.n;
}

} // namespace
