// DirectShow interfaces, records and their interface ids.
//
// Method order in every interface is the COM virtual-table order. Records
// with a pointer field take their natural LP64 layout; the audio format
// records are packed as in a WAVE file.
#pragma once

#include <qrt/oleauto.h>
#include <qrt/unknwn.h>

#include "errors.h"
#include "uuids.h"

// QueryInterface compares these ids byte by byte, so a single changed digit makes an interface
// impossible to find without any compile error.
QRT_DEFINE_GUID(IID_IMediaFilter, 0x56A86899, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
QRT_DEFINE_GUID(IID_IBaseFilter, 0x56A86895, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
QRT_DEFINE_GUID(IID_IPin, 0x56A86891, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
QRT_DEFINE_GUID(IID_IEnumPins, 0x56A86892, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
QRT_DEFINE_GUID(IID_IEnumFilters, 0x56A86893, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
QRT_DEFINE_GUID(IID_IEnumMediaTypes, 0x89C31040, 0x846B, 0x11CE, 0x97, 0xD3, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A);
QRT_DEFINE_GUID(IID_IReferenceClock, 0x56A86897, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
QRT_DEFINE_GUID(IID_IMediaSample, 0x56A8689A, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
QRT_DEFINE_GUID(IID_IMemAllocator, 0x56A8689C, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
QRT_DEFINE_GUID(IID_IMemInputPin, 0x56A8689D, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
QRT_DEFINE_GUID(IID_IFilterGraph, 0x56A8689F, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
QRT_DEFINE_GUID(IID_IMediaEventSink, 0x56A868A2, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
QRT_DEFINE_GUID(IID_IFilterMapper, 0x56A868A3, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
QRT_DEFINE_GUID(IID_IEnumRegFilters, 0x56A868A4, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
QRT_DEFINE_GUID(IID_IGraphBuilder, 0x56A868A9, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
QRT_DEFINE_GUID(IID_IMediaControl, 0x56A868B1, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
QRT_DEFINE_GUID(IID_IMediaPosition, 0x56A868B2, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
QRT_DEFINE_GUID(IID_IMediaEvent, 0x56A868B6, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
// The remaining ids do not follow the numbering of the group above, so an id has to be taken over
// whole and cannot be derived from its neighbours.
QRT_DEFINE_GUID(IID_IMediaSeeking, 0x36B73880, 0xC2C8, 0x11CF, 0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60);
QRT_DEFINE_GUID(IID_IFileSinkFilter, 0xA2104830, 0x7C70, 0x11CF, 0x8B, 0xCE, 0x00, 0xAA, 0x00, 0xA3, 0xF1, 0xA6);
QRT_DEFINE_GUID(IID_IAMovieSetup, 0xA3D8CEC0, 0x7E5A, 0x11CF, 0xBB, 0xC5, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x20);
QRT_DEFINE_GUID(IID_IFilterMapper2, 0xB79BB0B0, 0x33C1, 0x11D1, 0xAB, 0xE1, 0x00, 0xA0, 0xC9, 0x05, 0xF3, 0x75);

// ---- Audio format records ---------------------------------------------------

#define WAVE_FORMAT_PCM 0x0001
// Samples are floating point numbers, nominally from -1.0 to 1.0, so the bit depth alone does not
// tell how to read them.
#define WAVE_FORMAT_IEEE_FLOAT 0x0003
// Says that the record is a WAVEFORMATEXTENSIBLE and that the real encoding is in SubFormat. Check
// cbSize before reading past the basic record.
#define WAVE_FORMAT_EXTENSIBLE 0xFFFE

// One bit for each speaker, combined in dwChannelMask. Channels are interleaved in ascending bit
// order: stereo is 0x1 | 0x2 = 0x3, and the first six bits together, 0x3F, describe 5.1 sound with
// back speakers.
#define SPEAKER_FRONT_LEFT 0x1u
#define SPEAKER_FRONT_RIGHT 0x2u
#define SPEAKER_FRONT_CENTER 0x4u
#define SPEAKER_LOW_FREQUENCY 0x8u
#define SPEAKER_BACK_LEFT 0x10u
#define SPEAKER_BACK_RIGHT 0x20u
#define SPEAKER_FRONT_LEFT_OF_CENTER 0x40u
#define SPEAKER_FRONT_RIGHT_OF_CENTER 0x80u
#define SPEAKER_BACK_CENTER 0x100u
// Side speakers are distinct from back speakers: 5.1 with side speakers is 0xF | 0x200 | 0x400 =
// 0x60F, not 0x3F.
#define SPEAKER_SIDE_LEFT 0x200u
#define SPEAKER_SIDE_RIGHT 0x400u

#pragma pack(push, 1)
// Packing keeps this at 18 bytes. With natural alignment the fields would keep their offsets, but
// the size would round up to 20 and whatever follows the record would be misplaced.
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    // For PCM this is nSamplesPerSec * nBlockAlign: 48000 * 4 = 192000.
    DWORD nAvgBytesPerSec;
    // Bytes of one sample across all channels. For PCM with 2 channels of 16 bits it is 2 * 16 / 8
    // = 4, and buffers should hold whole multiples of it.
    WORD nBlockAlign;
    // The container size of one sample; in the extensible record fewer of these bits may carry
    // data.
    WORD wBitsPerSample;
    // Counts the bytes that follow this record, not the record itself. For WAVEFORMATEXTENSIBLE it
    // is 40 - 18 = 22.
    WORD cbSize;
};

// Format must stay first, so that a pointer to this record can be read as a WAVEFORMATEX. The
// union follows at offset 18, the mask at 20 and SubFormat at 24.
struct WAVEFORMATEXTENSIBLE {
    WAVEFORMATEX Format;
    // The members share the same two bytes, and the format decides which one applies. For PCM, 24
    // valid bits in a 32-bit container are stored as 24 here and 32 in wBitsPerSample.
    union {
        WORD wValidBitsPerSample;
        WORD wSamplesPerBlock;
        WORD wReserved;
    } Samples;
    // Normally has as many bits set as there are channels; zero leaves the speaker positions
    // unspecified.
    DWORD dwChannelMask;
    GUID SubFormat;
};
#pragma pack(pop)
// Stops the build if the packing is lost, in which case the size would be 20.
static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40);
using PWAVEFORMATEX = WAVEFORMATEX *;
using LPWAVEFORMATEX = WAVEFORMATEX *;

// ---- Media types, pins, filters ---------------------------------------------

struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    // When this is true, lSampleSize holds the size of each sample; otherwise that field is not to
    // be relied on.
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    // Tells which structure pbFormat points to. Check it and cbFormat before casting the pointer.
    GUID formattype;
    IUnknown *pUnk;
    // Length of the block at pbFormat in bytes; zero goes with a null pointer.
    ULONG cbFormat;
    // A task-memory block owned by the record. Plain assignment copies only the pointer, so a real
    // copy needs its own block, and two records sharing one would free it twice.
    BYTE *pbFormat;
};
// The fields up to formattype end at 60, and 4 bytes of padding bring pUnk to 64. cbFormat is at
// 72 and pbFormat at 80, which makes 88.
static_assert(sizeof(AM_MEDIA_TYPE) == 88);

// The numbers are part of the binary interface, as QueryDirection returns them across modules.
enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

// Filters pass through State_Paused between stopped and running. IMediaControl::GetState reports
// the same numbers as an OAFilterState.
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

// Both limits count the terminator, so the longest name has 127 characters; longer ones must be
// cut when the records are filled.
#define MAX_PIN_NAME 128
#define MAX_FILTER_NAME 128

// Declared ahead because the two info records below hold pointers to these interfaces.
struct IBaseFilter;
struct IFilterGraph;

struct PIN_INFO {
    // QueryPinInfo returns this with a reference added, so the caller releases it when it is not
    // null, even if only the name was wanted.
    IBaseFilter *pFilter;
    PIN_DIRECTION dir;
    WCHAR achName[MAX_PIN_NAME];
};
// 8 bytes of pointer, 4 of direction and 128 * 2 of name make 268, rounded up to 272 for the
// pointer's alignment.
static_assert(sizeof(PIN_INFO) == 272);

struct FILTER_INFO {
    WCHAR achName[MAX_FILTER_NAME];
    // Null while the filter is in no graph. Otherwise QueryFilterInfo adds a reference that the
    // caller must release.
    IFilterGraph *pGraph;
};
static_assert(sizeof(FILTER_INFO) == 264);

// Serves both as a request and as the answer: an allocator may grant other values than those asked
// for, so code must go by the returned record.
struct ALLOCATOR_PROPERTIES {
    LONG cBuffers;
    // Usable bytes in one buffer, not counting the prefix.
    LONG cbBuffer;
    LONG cbAlign;
    // Bytes reserved in front of the address that GetPointer returns, for a header that a filter
    // puts before the data.
    LONG cbPrefix;
};
static_assert(sizeof(ALLOCATOR_PROPERTIES) == 16);

// Flags of IMemAllocator::GetBuffer.
#define AM_GBF_PREVFRAMESKIPPED 1u
#define AM_GBF_NOTASYNCPOINT 2u
// GetBuffer then fails at once when no buffer is free instead of waiting for one.
#define AM_GBF_NOWAIT 4u

using DWORD_PTR = ULONG_PTR;
using HEVENT = DWORD_PTR;
using HSEMAPHORE = DWORD_PTR;
using REFTIME = double;
using OAEVENT = LONG_PTR;
using OAFilterState = LONG;

// ---- Interfaces -------------------------------------------------------------

struct IPin;
// The interfaces refer to one another, so the names are declared before the first definition.
// IMoniker and IEnumMoniker are used here only through pointers, for which a declaration is
// enough.
struct IEnumPins;
struct IEnumFilters;
struct IEnumMediaTypes;
struct IMemAllocator;
struct IReferenceClock;
struct IMoniker;
struct IEnumMoniker;

// Times are counted in units of 100 nanoseconds, so one second is 10,000,000. A clock's zero point
// is arbitrary; only differences between its readings have a meaning.
struct IReferenceClock : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME *pTime) = 0;
    // Signals the event once when the clock reaches baseTime + streamTime. The cookie allows the
    // request to be cancelled before that.
    virtual HRESULT STDMETHODCALLTYPE AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                                                 DWORD_PTR *pdwAdviseCookie) = 0;
    // Releases the semaphore at startTime and again after each periodTime until Unadvise is called
    // with the cookie. A semaphore is used so that ticks are counted rather than merged.
    virtual HRESULT STDMETHODCALLTYPE AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime,
                                                     HSEMAPHORE hSemaphore, DWORD_PTR *pdwAdviseCookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD_PTR dwAdviseCookie) = 0;

    QRT_INTERFACE_DTOR(IReferenceClock);
};

// IPersist contributes GetClassID after the three IUnknown methods, so Stop has index 4 in the
// virtual table when counting from 0.
struct IMediaFilter : public IPersist {
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
    // tStart is the clock time at which stream time is zero. With tStart 30,000,000 and a clock at
    // 50,000,000, the stream time is 20,000,000 or two seconds.
    virtual HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME tStart) = 0;
    // State changes can finish later, so this waits up to the timeout. A success code other than
    // S_OK can report a transition still under way, so SUCCEEDED alone is not enough.
    virtual HRESULT STDMETHODCALLTYPE GetState(DWORD dwMilliSecsTimeout, FILTER_STATE *State) = 0;
    // A null clock is allowed and makes the filter run without timing its samples.
    virtual HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock *pClock) = 0;
    // The clock comes back with a reference for the caller to release, and may be null.
    virtual HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock **pClock) = 0;

    QRT_INTERFACE_DTOR(IMediaFilter);
};

// Its own methods start at index 10, after four inherited through IPersist and six from
// IMediaFilter.
struct IBaseFilter : public IMediaFilter {
    virtual HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins **ppEnum) = 0;
    // Id is the string from IPin::QueryId, which need not equal the name in PIN_INFO.
    virtual HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR Id, IPin **ppPin) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO *pInfo) = 0;
    // A null pGraph tells the filter that it is leaving. The filter keeps the pointer without
    // adding a reference, because the graph already holds the filter and a cycle would keep both
    // alive.
    virtual HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph *pGraph, LPCWSTR pName) = 0;
    // The string is task memory that the caller frees.
    virtual HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR *pVendorInfo) = 0;

    QRT_INTERFACE_DTOR(IBaseFilter);
};

struct IPin : public IUnknown {
    // Called on the output pin, which settles the type and then calls ReceiveConnection on the
    // other pin. pmt may be null or leave fields open for the pins to negotiate.
    virtual HRESULT STDMETHODCALLTYPE Connect(IPin *pReceivePin, const AM_MEDIA_TYPE *pmt) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin *pConnector, const AM_MEDIA_TYPE *pmt) = 0;
    // Breaks only this pin's side, so a connection is undone by calling it on both pins.
    virtual HRESULT STDMETHODCALLTYPE Disconnect() = 0;
    // On success the peer has a reference added for the caller. An unconnected pin fails, which
    // GetPeerInterface in the pass-through code turns into E_NOTIMPL.
    virtual HRESULT STDMETHODCALLTYPE ConnectedTo(IPin **pPin) = 0;
    // Fills in a copy, whose format block the caller has to free.
    virtual HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE *pmt) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO *pInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION *pPinDir) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryId(LPWSTR *Id) = 0;
    // Refusal is S_FALSE, which is a success code, so the result must be compared with S_OK.
    virtual HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE *pmt) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes **ppEnum) = 0;
    // nPin goes in as the size of the array and comes out as the count. E_NOTIMPL is a regular
    // answer, meaning that each input pin is taken to feed each output pin.
    virtual HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin **apPin, ULONG *nPin) = 0;
    // Belongs in sequence with the samples, so it has to arrive after the last one and not
    // overtake it.
    virtual HRESULT STDMETHODCALLTYPE EndOfStream() = 0;
    // Between this and EndFlush the pin refuses samples. It comes from another thread than the
    // data, as its task is to free a streaming thread that is blocked.
    virtual HRESULT STDMETHODCALLTYPE BeginFlush() = 0;
    virtual HRESULT STDMETHODCALLTYPE EndFlush() = 0;
    // Announces the range and rate for the samples that follow, so it is sent before them.
    virtual HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) = 0;

    QRT_INTERFACE_DTOR(IPin);
};

// Next returns S_OK only when the full number was delivered. Asking for 4 with 3 left gives 3 pins
// and S_FALSE, and each of those pins must be released. pcFetched may be null only when one item
// is asked for.
struct IEnumPins : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG cPins, IPin **ppPins, ULONG *pcFetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cPins) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumPins **ppEnum) = 0;

    QRT_INTERFACE_DTOR(IEnumPins);
};

// Items are task-memory records rather than interfaces: for each one the format block is freed
// first and then the record.
struct IEnumMediaTypes : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG cMediaTypes, AM_MEDIA_TYPE **ppMediaTypes, ULONG *pcFetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cMediaTypes) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes **ppEnum) = 0;

    QRT_INTERFACE_DTOR(IEnumMediaTypes);
};

// Changing the graph makes the enumerator out of date; Next then fails until Reset is called.
struct IEnumFilters : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG cFilters, IBaseFilter **ppFilter, ULONG *pcFetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cFilters) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumFilters **ppEnum) = 0;

    QRT_INTERFACE_DTOR(IEnumFilters);
};

struct IMediaSample : public IUnknown {
    // The address belongs to the sample and is valid only while the caller holds a reference to
    // it.
    virtual HRESULT STDMETHODCALLTYPE GetPointer(BYTE **ppBuffer) = 0;
    // Returns the capacity itself, not an HRESULT. The number of valid bytes comes from
    // GetActualDataLength and may be smaller.
    virtual LONG STDMETHODCALLTYPE GetSize() = 0;
    // These are stream times, relative to the tStart of Run. A sample may carry no time at all, so
    // the result has to be checked.
    virtual HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME *pTimeStart, REFERENCE_TIME *pTimeEnd) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME *pTimeStart, REFERENCE_TIME *pTimeEnd) = 0;
    // Answers yes with S_OK and no with S_FALSE; IsPreroll and IsDiscontinuity do likewise, so
    // SUCCEEDED cannot tell the two apart.
    virtual HRESULT STDMETHODCALLTYPE IsSyncPoint() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL bIsSyncPoint) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsPreroll() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPreroll(BOOL bIsPreroll) = 0;
    virtual LONG STDMETHODCALLTYPE GetActualDataLength() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG lLen) = 0;
    // S_FALSE with a null pointer means that the type is unchanged since the previous sample.
    // Otherwise the caller gets a record to free, and the new type applies from this sample on.
    virtual HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE **ppMediaType) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE *pMediaType) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsDiscontinuity() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL bDiscontinuity) = 0;
    // Media times are positions in the source, for example frame numbers, and are independent of
    // the stream times from GetTime.
    virtual HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG *pTimeStart, LONGLONG *pTimeEnd) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG *pTimeStart, LONGLONG *pTimeEnd) = 0;

    QRT_INTERFACE_DTOR(IMediaSample);
};

struct IMemAllocator : public IUnknown {
    // Must be called while the allocator is decommitted and with no buffers outstanding. pActual
    // receives what was really granted.
    virtual HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES *pRequest, ALLOCATOR_PROPERTIES *pActual) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES *pProps) = 0;
    virtual HRESULT STDMETHODCALLTYPE Commit() = 0;
    // Makes waiting GetBuffer calls fail, which is how CSourceStream gets its worker out of the
    // loop before joining it. Buffers still held by others are freed later, when they come back.
    virtual HRESULT STDMETHODCALLTYPE Decommit() = 0;
    // Waits for a free buffer unless AM_GBF_NOWAIT is given, and fails on a decommitted allocator.
    virtual HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample **ppBuffer, REFERENCE_TIME *pStartTime,
                                                REFERENCE_TIME *pEndTime, DWORD dwFlags) = 0;
    // Called by a sample when its last reference goes; users of a sample call Release instead.
    virtual HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample *pBuffer) = 0;

    QRT_INTERFACE_DTOR(IMemAllocator);
};

struct IMemInputPin : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator **ppAllocator) = 0;
    // Reports the final choice, which may be another allocator than the one GetAllocator offered.
    // With bReadOnly set, the receiver must not change the data in place.
    virtual HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator *pAllocator, BOOL bReadOnly) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES *pProps) = 0;
    // S_FALSE asks the sender to stop without an error. The receiver adds a reference if it keeps
    // the sample after returning.
    virtual HRESULT STDMETHODCALLTYPE Receive(IMediaSample *pSample) = 0;
    // nSamplesProcessed tells how many samples were taken before a failure.
    virtual HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample **pSamples, LONG nSamples,
                                                      LONG *nSamplesProcessed) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReceiveCanBlock() = 0;

    QRT_INTERFACE_DTOR(IMemInputPin);
};

// Capabilities and positioning flags of IMediaSeeking.
enum AM_SEEKING_SEEKING_CAPABILITIES : DWORD {
    // These are bits to be combined: absolute seeking plus a known duration is 0x1 | 0x20 = 0x21.
    AM_SEEKING_CanSeekAbsolute = 0x1,
    AM_SEEKING_CanSeekForwards = 0x2,
    AM_SEEKING_CanSeekBackwards = 0x4,
    AM_SEEKING_CanGetCurrentPos = 0x8,
    AM_SEEKING_CanGetStopPos = 0x10,
    AM_SEEKING_CanGetDuration = 0x20,
    AM_SEEKING_CanPlayBackwards = 0x40,
    AM_SEEKING_CanDoSegments = 0x80,
    AM_SEEKING_Source = 0x100,
};
enum AM_SEEKING_SEEKING_FLAGS : DWORD {
    // The low two bits form a number from 0 to 3, while the values from 0x4 upward are independent
    // flags.
    AM_SEEKING_NoPositioning = 0x0,
    AM_SEEKING_AbsolutePositioning = 0x1,
    AM_SEEKING_RelativePositioning = 0x2,
    // Has both low bits set, so testing a single bit would mistake it for absolute or relative
    // positioning. Mask first: 0x9 & 0x3 = 0x1, absolute positioning with AM_SEEKING_ReturnTime
    // added.
    AM_SEEKING_IncrementalPositioning = 0x3,
    AM_SEEKING_PositioningBitsMask = 0x3,
    AM_SEEKING_SeekToKeyFrame = 0x4,
    AM_SEEKING_ReturnTime = 0x8,
    AM_SEEKING_Segment = 0x10,
    AM_SEEKING_NoFlush = 0x20,
};

struct IMediaSeeking : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD *pCapabilities) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD *pCapabilities) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID *pFormat) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID *pFormat) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID *pFormat) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID *pFormat) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID *pFormat) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG *pDuration) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG *pStop) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG *pCurrent) = 0;
    virtual HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG *pTarget, const GUID *pTargetFormat, LONGLONG Source,
                                                        const GUID *pSourceFormat) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG *pCurrent, DWORD dwCurrentFlags, LONGLONG *pStop,
                                                   DWORD dwStopFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG *pCurrent, LONGLONG *pStop) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG *pEarliest, LONGLONG *pLatest) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetRate(double dRate) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRate(double *pdRate) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG *pllPreroll) = 0;

    QRT_INTERFACE_DTOR(IMediaSeeking);
};

// IDispatch adds four methods after the three of IUnknown, so get_Duration has index 7. Times are
// seconds held in a double: 1.5 here equals 15,000,000 reference time units.
struct IMediaPosition : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Duration(REFTIME *plength) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_CurrentPosition(REFTIME llTime) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentPosition(REFTIME *pllTime) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_StopTime(REFTIME *pllTime) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_StopTime(REFTIME llTime) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PrerollTime(REFTIME *pllTime) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_PrerollTime(REFTIME llTime) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Rate(double dRate) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Rate(double *pdRate) = 0;
    // Answers with automation booleans, where true is -1, so compare with zero and not with 1.
    virtual HRESULT STDMETHODCALLTYPE CanSeekForward(LONG *pCanSeekForward) = 0;
    virtual HRESULT STDMETHODCALLTYPE CanSeekBackward(LONG *pCanSeekBackward) = 0;

    QRT_INTERFACE_DTOR(IMediaPosition);
};

struct IFileSinkFilter : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE *pmt) = 0;
    // Returns a task-memory string and a media type, whose format block also becomes the caller's
    // to free.
    virtual HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR *ppszFileName, AM_MEDIA_TYPE *pmt) = 0;

    QRT_INTERFACE_DTOR(IFileSinkFilter);
};

struct IFilterGraph : public IUnknown {
    // The graph holds a reference to the filter until RemoveFilter. A name already in use can be
    // altered, which is reported by a success code other than S_OK.
    virtual HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter *pFilter, LPCWSTR pName) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter *pFilter) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters **ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR pName, IBaseFilter **ppFilter) = 0;
    // Joins exactly these two pins and adds no filter between them, unlike IGraphBuilder::Connect.
    virtual HRESULT STDMETHODCALLTYPE ConnectDirect(IPin *ppinOut, IPin *ppinIn, const AM_MEDIA_TYPE *pmt) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reconnect(IPin *ppin) = 0;
    virtual HRESULT STDMETHODCALLTYPE Disconnect(IPin *ppin) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() = 0;

    QRT_INTERFACE_DTOR(IFilterGraph);
};

// Its methods follow the eight of IFilterGraph, so Connect has index 11. Connect and Render may
// add further filters to the graph to reach their goal.
struct IGraphBuilder : public IFilterGraph {
    virtual HRESULT STDMETHODCALLTYPE Connect(IPin *ppinOut, IPin *ppinIn) = 0;
    virtual HRESULT STDMETHODCALLTYPE Render(IPin *ppinOut) = 0;
    virtual HRESULT STDMETHODCALLTYPE RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName,
                                                      IBaseFilter **ppFilter) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLogFile(DWORD_PTR hFile) = 0;
    virtual HRESULT STDMETHODCALLTYPE Abort() = 0;
    // S_FALSE means that Abort was requested, so a long-running build has to compare with S_OK.
    virtual HRESULT STDMETHODCALLTYPE ShouldOperationContinue() = 0;

    QRT_INTERFACE_DTOR(IGraphBuilder);
};

struct IMediaEventSink : public IUnknown {
    // The meaning of the two parameters depends on the event code. For EC_ERRORABORT the first is
    // the failing HRESULT, as CSourceStream passes it.
    virtual HRESULT STDMETHODCALLTYPE Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) = 0;

    QRT_INTERFACE_DTOR(IMediaEventSink);
};

struct IMediaControl : public IDispatch {
    // S_FALSE means that some filters are still on the way to running, not that the call failed.
    virtual HRESULT STDMETHODCALLTYPE Run() = 0;
    virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetState(LONG msTimeout, OAFilterState *pfs) = 0;
    virtual HRESULT STDMETHODCALLTYPE RenderFile(BSTR strFilename) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddSourceFilter(BSTR strFilename, IDispatch **ppUnk) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FilterCollection(IDispatch **ppUnk) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_RegFilterCollection(IDispatch **ppUnk) = 0;
    // Lets the graph pause first, so that a new position is shown before it stops.
    virtual HRESULT STDMETHODCALLTYPE StopWhenReady() = 0;

    QRT_INTERFACE_DTOR(IMediaControl);
};

struct IMediaEvent : public IDispatch {
    // The handle stays the property of the graph, so the caller must not close it.
    virtual HRESULT STDMETHODCALLTYPE GetEventHandle(OAEVENT *hEvent) = 0;
    // Each event obtained here needs a matching FreeEventParams with the same three values,
    // because some parameters carry strings or references.
    virtual HRESULT STDMETHODCALLTYPE GetEvent(LONG *lEventCode, LONG_PTR *lParam1, LONG_PTR *lParam2,
                                               LONG msTimeout) = 0;
    // Works only on a running graph, and with an infinite timeout it blocks until an end event
    // arrives. That is why a failing source has to send one.
    virtual HRESULT STDMETHODCALLTYPE WaitForCompletion(LONG msTimeout, LONG *pEvCode) = 0;
    virtual HRESULT STDMETHODCALLTYPE CancelDefaultHandling(LONG lEvCode) = 0;
    virtual HRESULT STDMETHODCALLTYPE RestoreDefaultHandling(LONG lEvCode) = 0;
    virtual HRESULT STDMETHODCALLTYPE FreeEventParams(LONG lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) = 0;

    QRT_INTERFACE_DTOR(IMediaEvent);
};

struct IAMovieSetup : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Register() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unregister() = 0;

    QRT_INTERFACE_DTOR(IAMovieSetup);
};

// ---- Filter registration records --------------------------------------------

struct REGPINTYPES {
    // Ids are held by address, so they must outlive the registration call; static data is the
    // usual choice.
    const CLSID *clsMajorType;
    const CLSID *clsMinorType;
};
static_assert(sizeof(REGPINTYPES) == 16);

// Describes one pin for version 1 registration. lpMediaType points to nMediaTypes records.
struct REGFILTERPINS {
    const WCHAR *strName;
    BOOL bRendered;
    BOOL bOutput;
    BOOL bZero;
    BOOL bMany;
    const CLSID *clsConnectsToFilter;
    const WCHAR *strConnectsToPin;
    UINT nMediaTypes;
    const REGPINTYPES *lpMediaType;
};
// nMediaTypes sits at 40 and is followed by 4 bytes of padding, so lpMediaType is at 48 and the
// record ends at 56.
static_assert(sizeof(REGFILTERPINS) == 56);

struct REGPINMEDIUM {
    CLSID clsMedium;
    DWORD dw1;
    DWORD dw2;
};
static_assert(sizeof(REGPINMEDIUM) == 24);

// These bits replace the four BOOL fields of REGFILTERPINS: an output pin that may exist many
// times is 0x8 | 0x4 = 0xC.
#define REG_PINFLAG_B_ZERO 0x1u
#define REG_PINFLAG_B_RENDERER 0x2u
#define REG_PINFLAG_B_MANY 0x4u
#define REG_PINFLAG_B_OUTPUT 0x8u

struct REGFILTERPINS2 {
    DWORD dwFlags;
    UINT cInstances;
    UINT nMediaTypes;
    const REGPINTYPES *lpMediaType;
    UINT nMediums;
    const REGPINMEDIUM *lpMedium;
    const CLSID *clsPinCategory;
};
// Both pointers after a UINT are padded: lpMediaType is at 16, lpMedium at 32 and clsPinCategory
// at 40.
static_assert(sizeof(REGFILTERPINS2) == 48);

// Version 1 uses cPins/rgPins, version 2 cPins2/rgPins2.
struct REGFILTER2 {
    // Must be set to match the union member in use. The wrong number would make the reader step
    // through 56-byte REGFILTERPINS records as 48-byte REGFILTERPINS2 ones.
    DWORD dwVersion;
    DWORD dwMerit;
    // Anonymous structs are a language extension in C++, and the keyword keeps GCC and Clang from
    // warning about them. In both members the count is at offset 8 and the pointer at 16.
    __extension__ union {
        __extension__ struct {
            ULONG cPins;
            const REGFILTERPINS *rgPins;
        };
        __extension__ struct {
            ULONG cPins2;
            const REGFILTERPINS2 *rgPins2;
        };
    };
};
static_assert(sizeof(REGFILTER2) == 24);

// Fixed id followed by a pointer to the name, 16 + 8 = 24 bytes on LP64.
struct REGFILTER {
    CLSID Clsid;
    LPWSTR Name;
};

struct IEnumRegFilters : public IUnknown {
    // Delivers pointers to allocated records, which the caller frees.
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG cFilters, REGFILTER **apRegFilter, ULONG *pcFetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cFilters) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumRegFilters **ppEnum) = 0;

    QRT_INTERFACE_DTOR(IEnumRegFilters);
};

struct IFilterMapper : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE RegisterFilter(CLSID clsid, LPCWSTR Name, DWORD dwMerit) = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterFilterInstance(CLSID clsid, LPCWSTR Name, CLSID *MRId) = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterPin(CLSID Filter, LPCWSTR Name, BOOL bRendered, BOOL bOutput, BOOL bZero,
                                                  BOOL bMany, CLSID ConnectsToFilter, LPCWSTR ConnectsToPin) = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterPinType(CLSID clsFilter, LPCWSTR strName, CLSID clsMajorType,
                                                      CLSID clsSubType) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnregisterFilter(CLSID Filter) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnregisterFilterInstance(CLSID MRId) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnregisterPin(CLSID Filter, LPCWSTR Name) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumMatchingFilters(IEnumRegFilters **ppEnum, DWORD dwMerit, BOOL bInputNeeded,
                                                          CLSID clsInMaj, CLSID clsInSub, BOOL bRender,
                                                          BOOL bOututNeeded, CLSID clsOutMaj, CLSID clsOutSub) = 0;

    QRT_INTERFACE_DTOR(IFilterMapper);
};

struct IFilterMapper2 : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateCategory(REFCLSID clsidCategory, DWORD dwCategoryMerit,
                                                     LPCWSTR Description) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnregisterFilter(const CLSID *pclsidCategory, LPCOLESTR szInstance,
                                                       REFCLSID Filter) = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterFilter(REFCLSID clsidFilter, LPCWSTR Name, IMoniker **ppMoniker,
                                                     const CLSID *pclsidCategory, LPCOLESTR szInstance,
                                                     const REGFILTER2 *prf2) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumMatchingFilters(IEnumMoniker **ppEnum, DWORD dwFlags, BOOL bExactMatch,
                                                          DWORD dwMerit, BOOL bInputNeeded, DWORD cInputTypes,
                                                          const GUID *pInputTypes, const REGPINMEDIUM *pMedIn,
                                                          const CLSID *pPinCategoryIn, BOOL bRender, BOOL bOutputNeeded,
                                                          DWORD cOutputTypes, const GUID *pOutputTypes,
                                                          const REGPINMEDIUM *pMedOut,
                                                          const CLSID *pPinCategoryOut) = 0;

    QRT_INTERFACE_DTOR(IFilterMapper2);
};
