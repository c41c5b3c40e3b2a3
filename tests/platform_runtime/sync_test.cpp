// Critical sections and module handles.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <qrt/win32.h>

#include "test_support.h"

namespace {

TEST(CriticalSection, IsReentrantAndExcludesOtherThreads)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                EnterCriticalSection(&cs);
                // The second entry would deadlock if the section were not reentrant, and the first
                // leave must not yet let another thread in.
                EnterCriticalSection(&cs);
                // The counter is a plain long on purpose of the check: without exclusion,
                // increments would get lost and the total fall below 8 * 10000 = 80000.
                counter = counter + 1;
                LeaveCriticalSection(&cs);
                LeaveCriticalSection(&cs);
            }
        });
    }
    for (std::thread &t : threads) {
        t.join();
    }
    EXPECT_EQ(counter, 80000);
    DeleteCriticalSection(&cs);
}

TEST(ModuleHandle, NamesTheExecutableAndCutsToTheBuffer)
{
    WCHAR path[4096];
    const DWORD cch = GetModuleFileNameW(nullptr, path, 4096);
    ASSERT_GT(cch, 0u);
    // readlink adds no terminating null; the zeroed array and the byte held back supply it.
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
    EXPECT_EQ(qrt::ToUtf8(path), exe);

    HMODULE hSelf = QrtModuleFromAddress(reinterpret_cast<const void *>(&GetLastError));
    ASSERT_NE(hSelf, nullptr);
    ASSERT_GT(GetModuleFileNameW(hSelf, path, 4096), 0u);
    EXPECT_NE(qrt::ToUtf8(path).find("libquarnelrt.so"), std::string::npos);

    // Four characters hold three of the path and the null. The returned count equals the buffer
    // size, which marks a cut path.
    WCHAR small[4];
    EXPECT_EQ(GetModuleFileNameW(nullptr, small, 4), 4u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(small[3], 0);
    // An address on the stack belongs to no loaded module.
    int local = 0;
    EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(&local), path, 4096), 0u);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

} // namespace
