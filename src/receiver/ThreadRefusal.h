#pragma once

// The test hook of Thread.h (refuseCreations), shared by the platforms' thread creation.

namespace receiver::threads {

// The error of a creation that is to be refused, or 0 to go ahead.
int takeRefusal();

} // namespace receiver::threads
