#pragma once
// What every fuzzer shares: the Qt application its parsers expect, and the report of a rule the
// code under test broke. The abort makes libFuzzer keep the input as a crashing one.
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

inline void FuzzApplication(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
}

[[noreturn]] inline void FuzzFail(const char* what)
{
    std::fprintf(stderr, "broken rule: %s\n", what);
    std::abort();
}
