// The encoders the host supplies to the converter through its encoder factory,
// for the formats whose row in the format table names one.
#pragma once

#include <qrt/unknwn.h>

#include <memory>
#include <string>

#include "host/encoders/host_encoder_factory.h"
#include "host/encoders/host_encoder_report.h"
#include "host/options/output_formats.h"

// The factory for the format value (one reference to the caller), S_FALSE with
// none when the host supplies no encoder for it. Its encoders report to
// pReport, when given.
HRESULT CreateHostEncoderFactory(DWORD dwFormatValue, const CHostEncoderJob &job,
                                 std::shared_ptr<CHostEncoderReport> pReport, IUnknown **ppFactory);

// Who writes the format: "host encoder (FLAC, 6 threads)" (nThreads 0: not yet
// known), "bundled component" or "converter writer".
std::string WrittenByText(const COutputFormat &format, unsigned nThreads);
