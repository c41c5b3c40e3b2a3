// Every test process gets a private temporary folder holding its registry,
// and COM initialised.
#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include <qrt/com.h>

namespace {

int RemoveEntry(const char *path, const struct stat *, int, FTW *)
{
    std::remove(path);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    char achDir[] = "/tmp/qds-test-XXXXXX";
    if (mkdtemp(achDir) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    setenv("QUARNEL_REGISTRY", (std::string(achDir) + "/registry").c_str(), 1);
    CoInitialize(nullptr);
    const int rc = RUN_ALL_TESTS();
    CoUninitialize();
    nftw(achDir, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    return rc;
}
