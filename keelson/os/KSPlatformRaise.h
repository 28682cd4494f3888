// The one place where the platform layer raises. Every failure that must
// reach the caller as an exception passes through _KSPlatformRaise.
#pragma once

// Raises a KSException named exceptionName (for example
// "KSInvalidArgumentException") with the reason the printf format makes.
// Never returns.
[[noreturn]] void _KSPlatformRaise(const char* exceptionName, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
