// Fixture of the writer tests on a real input pin: the component doubles
// registered in-process, a pin in the state that a 44100 Hz stereo 16-bit
// connection leaves (FinishWriting(FALSE) is reachable only so), and the
// pauses after a component failure recorded instead of waited for.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/components/component_doubles.h"
#include "tests/support/module_fixture.h"
#include "tests/support/sleep_recorder.h"
#include "tests/support/standalone_pin.h"

class WriterPinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pPin->SetStream(2, 16, 44100);
        ASSERT_TRUE(m_pDoubles->Registered());
    }
    // The pin and its writer go first, so that the doubles see every release.
    void TearDown() override
    {
        m_pPin.reset();
        m_pDoubles->RevokeAndVerify();
    }

    CDumpInputPin &Pin() { return m_pPin->Pin(); }
    CCallJournal &Journal() { return *m_pDoubles->Journal(); }
    std::string OutPath() const { return m_env.Path("out.bin"); }

    CSleepRecorder m_sleeps;
    CTestEnvironment m_env;
    std::unique_ptr<CComponentDoubles> m_pDoubles = std::make_unique<CComponentDoubles>();
    std::unique_ptr<CStandalonePin> m_pPin = std::make_unique<CStandalonePin>();
};
