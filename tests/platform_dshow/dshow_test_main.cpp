// Every test process gets a private temporary folder holding its registry,
// and COM initialised.
#include <cstdlib>

#include <gtest/gtest.h>

#include <qrt/com.h>

#include "tests/support/temp_folder.h"

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    const CTempFolder folder("qds-test");
    setenv("QUARNEL_REGISTRY", folder.File("registry").c_str(), 1);
    CoInitialize(nullptr);
    const int rc = RUN_ALL_TESTS();
    CoUninitialize();
    return rc;
}
