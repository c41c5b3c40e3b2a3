/*
 * Sets up the doubles for one test and checks at its end that nothing leaked. The constructor
 * takes the task-memory baseline before it registers anything, with one journal shared by all the
 * registrations. The three tag writer class ids create the same double and share the name "Tag",
 * so the journal does not tell them apart.
 */
#include "tests/components/component_doubles.h"

#include <gtest/gtest.h>
#include <quarnel/components.h>

#include "tests/components/double_object.h"
#include "tests/components/encoder_doubles.h"
#include "tests/components/tag_component_doubles.h"

CComponentDoubles::CComponentDoubles()
    : m_pJournal(std::make_shared<CCallJournal>()), m_cTaskBlocksBefore(QrtTaskMemBlocksOutstanding())
{
    m_registrations.push_back(RegisterDouble<CTamoEncoderDouble>(CLSID_TamoEncoder, m_pJournal, "Tamo"));
    m_registrations.push_back(RegisterDouble<CMp4EncoderDouble>(CLSID_Mp4Encoder, m_pJournal, "Mp4"));
    m_registrations.push_back(RegisterDouble<CVexaWriterDouble>(CLSID_VexaWriter, m_pJournal, "Vexa"));
    for (const CLSID *pClsid : {&CLSID_TagWriter1001, &CLSID_TagWriter1002, &CLSID_TagWriter2001}) {
        m_registrations.push_back(RegisterDouble<CTagFileDouble>(*pClsid, m_pJournal, "Tag"));
    }
}

CComponentDoubles::~CComponentDoubles() = default;

bool CComponentDoubles::Registered() const
{
    for (const auto &pRegistration : m_registrations) {
        if (FAILED(pRegistration->Result())) {
            return false;
        }
    }
    return true;
}

void CComponentDoubles::RevokeAndVerify()
{
    // The factories are counted doubles themselves, so they must go before the live count can
    // reach zero.
    m_registrations.clear();
    EXPECT_EQ(LiveDoubles(), 0) << "a double was not released";
    EXPECT_EQ(QrtTaskMemBlocksOutstanding(), m_cTaskBlocksBefore) << "task memory was not freed";
}
