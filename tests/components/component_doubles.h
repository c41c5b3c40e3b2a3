// CComponentDoubles: the journal of one test and the in-process registrations
// of the encoder and tag component doubles under their class ids, with the
// checks that everything the converter received or handed out was returned:
// every double destroyed and every task-memory block freed.
#pragma once

#include <memory>
#include <vector>

#include "tests/components/call_journal.h"
#include "tests/components/class_registration.h"

class CComponentDoubles {
public:
    CComponentDoubles();
    ~CComponentDoubles();
    CComponentDoubles(const CComponentDoubles &) = delete;
    CComponentDoubles &operator=(const CComponentDoubles &) = delete;

    const std::shared_ptr<CCallJournal> &Journal() const { return m_pJournal; }
    // True when every registration succeeded.
    bool Registered() const;
    // Revokes the registrations; then no double may be alive and the task
    // memory must be back to where it was when this object was made.
    void RevokeAndVerify();

private:
    std::shared_ptr<CCallJournal> m_pJournal;
    std::vector<std::unique_ptr<CClassRegistration>> m_registrations;
    long m_cTaskBlocksBefore;
};
