// Chooses and constructs the writer for the output format code.
#pragma once

class CEncoderBase;
class CWriterContext;

// A new writer for context.m_wFormatCode, or null when no writer can be made
// for that code (unknown code, failed construction, exhausted memory).
CEncoderBase *CreateWriterForFormat(const CWriterContext &context);
