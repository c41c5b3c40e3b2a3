// Chooses and constructs the writer for the pin's output format code.
#pragma once

class CDumpInputPin;
class CEncoderBase;

// A new writer for pPin->m_wFormatCode, or null when no writer can be made
// for that code (unknown code, failed construction, exhausted memory).
CEncoderBase *CreateWriterForFormat(CDumpInputPin *pPin);
