#include "ErrorRules.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace app;

TEST(ApplicationTitle, FromTheProgramFileName)
{
    struct Case {
        std::u16string_view path;
        std::u16string_view title;
    };
    Case const cases[] = {
        { u"Receiver.exe", u"Receiver" },
        { u"CALLLOG.EXE", u"Calllog" },
        { u"push.log.exe", u"push" },
        { u"/usr/local/bin/StateReceive", u"Statereceive" },
        { u"/home/op/build.dir/StateReceive", u"Statereceive" },
        { u"/opt/tools/aBC", u"abc" },
        { u"/opt/tools/.hidden", u"" },
        { u"/opt/tools/", u"" },
        { u"", u"" },
        { u"X", u"X" },
        { u"/bin/1A-B_C", u"1a-b_c" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
        EXPECT_EQ(applicationTitle(c.path), c.title);
    }
}

TEST(ApplicationTitle, LowersWithTheGivenCaseMap)
{
    auto lowerAll = [](char32_t c) -> char32_t {
        if (c == U'Ä')
            return U'ä';
        if (c == U'\U00010400') // DESERET CAPITAL LONG I
            return U'\U00010428';
        return asciiLower(c);
    };
    EXPECT_EQ(applicationTitle(u"/bin/ÄÄ\U00010400.exe", lowerAll), u"Ää\U00010428");
    // The default leaves everything but ASCII letters alone.
    EXPECT_EQ(applicationTitle(u"ÄÄB"), u"ÄÄb");
}

TEST(ErrorText, PeriodRule)
{
    struct Case {
        std::u16string_view text;
        std::u16string_view shown;
    };
    Case const cases[] = {
        { u"", u"" },
        { u"Failed", u"Failed." },
        { u"Done.", u"Done." },
        { u"ends with blank ", u"ends with blank " },
        { u"Stop!", u"Stop!" },
        { u"(note)", u"(note)" },
        { u"a,", u"a," },
        { u"a-", u"a-" },
        { u"path/",
            u"path/"
            u"." },
        { u"port 12120", u"port 12120." },
        { u"''x'' is not a valid integer value", u"''x'' is not a valid integer value." },
        { u"tab\t", u"tab\t" },
        { u"中文", u"中文." },
        { u"\U0001F4DE", u"\U0001F4DE." },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(withPeriod(std::u16string(c.text)), c.shown);
    }
}

namespace {

std::exception_ptr nested(std::vector<std::string> messages)
{
    // messages[0] is the outermost.
    try {
        std::function<void(std::size_t)> raise = [&](std::size_t i) {
            if (i + 1 == messages.size())
                throw std::runtime_error(messages[i]);
            try {
                raise(i + 1);
            } catch (...) {
                std::throw_with_nested(std::runtime_error(messages[i]));
            }
        };
        raise(0);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

} // namespace

TEST(ErrorText, InnermostNonEmptyMessage)
{
    struct Case {
        char const* name;
        std::vector<std::string> chain;
        std::string shown;
    };
    Case const cases[] = {
        { "single", { "outer" }, "outer" },
        { "innermost wins", { "outer", "middle", "inner" }, "inner" },
        { "empty inner keeps the last non-empty", { "outer", "middle", "" }, "middle" },
        { "empty outer", { "", "inner" }, "inner" },
        { "all empty", { "", "" }, "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(innermostMessage(nested(c.chain)), c.shown);
    }
}

TEST(ErrorText, NestedNonStandardInnerEndsTheChain)
{
    std::exception_ptr error;
    try {
        try {
            throw 42;
        } catch (...) {
            std::throw_with_nested(std::runtime_error("outer"));
        }
    } catch (...) {
        error = std::current_exception();
    }
    EXPECT_EQ(innermostMessage(error), "outer");
}

TEST(ErrorText, WhatTheDisplayShows)
{
    EXPECT_EQ(errorText(std::make_exception_ptr(std::runtime_error("bad"))), u"bad.");
    EXPECT_EQ(errorText(std::make_exception_ptr(
                  std::runtime_error("Could not bind socket. Address and port are already in use."))),
        u"Could not bind socket. Address and port are already in use.");
    EXPECT_EQ(errorText(std::make_exception_ptr(std::runtime_error(""))), u"");
    EXPECT_EQ(errorText(nested({ "outer", "端口" })), u"端口.");
    // Malformed UTF-8 in a message is shown, not dropped.
    EXPECT_EQ(errorText(std::make_exception_ptr(std::runtime_error("a\xFF"))), u"a\uFFFD.");
    EXPECT_EQ(errorText(std::make_exception_ptr(42)), u"");
    EXPECT_EQ(errorText(std::make_exception_ptr(EAbort())), std::nullopt);
}

TEST(ErrorText, StartupFailure)
{
    EXPECT_EQ(startupFailureText(u"receiver::ListenerError", u"StateReceive", u"000055D0C0DE1234", u"No sockets"),
        u"Exception receiver::ListenerError in module StateReceive at 000055D0C0DE1234.\nNo sockets.\n");
    EXPECT_EQ(startupFailureText(u"E", u"M", u"0", u"Ends with a period."),
        u"Exception E in module M at 0.\nEnds with a period.\n");
    EXPECT_EQ(startupFailureText(u"E", u"M", u"0", u"Stop!"), u"Exception E in module M at 0.\nStop!.\n");
    EXPECT_EQ(startupFailureText(u"E", u"M", u"0", u""), u"Exception E in module M at 0.\n\n");
}
