#pragma once

// The three system calls that CharsetWin.cpp converts with, behind one replaceable table, so that
// tests can put a stand-in in their place that holds every call to the rules Windows documents for
// each code page, also for code pages that the system under test does not have. Windows only.

#include <windows.h>

namespace receiver::codepages {

struct SystemCalls {
    decltype(&::IsValidCodePage) isValidCodePage;
    decltype(&::MultiByteToWideChar) multiByteToWideChar;
    decltype(&::WideCharToMultiByte) wideCharToMultiByte;
};

// Puts `calls` in place and returns the table that was in place. For tests, while no conversion
// runs.
SystemCalls replaceSystemCalls(SystemCalls const& calls);

} // namespace receiver::codepages
