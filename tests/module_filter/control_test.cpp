// The control interface before connection: defaults, accepted ranges, refusals
// and pointer checks.
#include <quarnel/components.h>
#include <quarnel/quarnelconv.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>

#include "tests/support/module_fixture.h"

namespace {

// Gives each test a fresh converter that is not connected to anything. The assertion in SetUp is
// fatal, so a test body does not run without a control interface.
class ControlTest : public QuarnelModuleTest {
protected:
    void SetUp() override
    {
        QuarnelModuleTest::SetUp();
        m_converter = NewConverter();
        ASSERT_TRUE(m_converter.pControl);
    }

    // Returns a borrowed pointer; the reference stays with m_converter.
    IQuarnelConv10 *Control() const { return m_converter.pControl.Get(); }
    // The call's result is dropped. If it failed, the value would stay 0, which none of the tests
    // expects, so the comparison would still fail.
    DWORD FormatValue() const
    {
        DWORD dwValue = 0;
        Control()->GetOutputFormatValue(&dwValue);
        return dwValue;
    }

    CConverter m_converter;
};

// A plain object that supports no interface beyond IUnknown.
class CPlainObject : public IUnknown {
public:
    virtual ~CPlainObject() = default;
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        *ppv = nullptr;
        // Any id other than IUnknown is refused with the out pointer already null, as COM
        // requires. The tests use this to reach the E_NOINTERFACE paths of the setters.
        if (!IsEqualIID(riid, IID_IUnknown)) {
            return E_NOINTERFACE;
        }
        *ppv = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_cRef; }
    // Release only counts and does not delete, since the object lives on the test's stack and its
    // count is read after the calls.
    STDMETHODIMP_(ULONG) Release() override { return --m_cRef; }

    // Starts at 1 for the test's own reference.
    ULONG m_cRef = 1;
};

// One call on the control interface and the result it must give. std::function is used because
// some calls capture an object of the test.
struct SetterCase {
    const char *pszName;
    std::function<HRESULT(IQuarnelConv10 *)> call;
    HRESULT hrExpected;
};

TEST_F(ControlTest, SettersAcceptTheirRangesAndRefuseTheRest)
{
    // All rows run in order on one converter, so accepted values stay set for later rows. None of
    // them selects an output format, so the channel and gain rows are judged against the default
    // one: six channels are too many for its codec, and its format code 1 takes no gain. Rows
    // named -1 pass 0xFFFFFFFF where the parameter is unsigned, so they test the upper bound.
    const SetterCase cases[] = {
        {"level 0", [](IQuarnelConv10 *p) { return p->SetBitRateLevel(0); }, S_OK},
        {"level 7", [](IQuarnelConv10 *p) { return p->SetBitRateLevel(7); }, S_OK},
        {"level 8", [](IQuarnelConv10 *p) { return p->SetBitRateLevel(8); }, E_FAIL},
        {"level -1", [](IQuarnelConv10 *p) { return p->SetBitRateLevel(0xFFFFFFFF); }, E_FAIL},
        {"finish 1", [](IQuarnelConv10 *p) { return p->SetFinishMode(1); }, S_OK},
        {"finish 2", [](IQuarnelConv10 *p) { return p->SetFinishMode(2); }, S_OK},
        {"finish 0", [](IQuarnelConv10 *p) { return p->SetFinishMode(0); }, E_INVALIDARG},
        {"finish 3", [](IQuarnelConv10 *p) { return p->SetFinishMode(3); }, E_INVALIDARG},
        {"finish -1", [](IQuarnelConv10 *p) { return p->SetFinishMode(-1); }, E_INVALIDARG},
        {"rate 44100", [](IQuarnelConv10 *p) { return p->SetOutputSampleRate(44100); }, S_OK},
        {"rate 176400", [](IQuarnelConv10 *p) { return p->SetOutputSampleRate(176400); }, S_OK},
        {"rate 8000", [](IQuarnelConv10 *p) { return p->SetOutputSampleRate(8000); }, S_OK},
        {"rate 44000", [](IQuarnelConv10 *p) { return p->SetOutputSampleRate(44000); }, E_INVALIDARG},
        {"rate 0", [](IQuarnelConv10 *p) { return p->SetOutputSampleRate(0); }, E_INVALIDARG},
        {"rate -1", [](IQuarnelConv10 *p) { return p->SetOutputSampleRate(0xFFFFFFFF); }, E_INVALIDARG},
        {"channels 1", [](IQuarnelConv10 *p) { return p->SetOutputChannels(1); }, S_OK},
        {"channels 2", [](IQuarnelConv10 *p) { return p->SetOutputChannels(2); }, S_OK},
        {"channels 6, codec index 1", [](IQuarnelConv10 *p) { return p->SetOutputChannels(6); }, E_INVALIDARG},
        {"channels 0", [](IQuarnelConv10 *p) { return p->SetOutputChannels(0); }, E_INVALIDARG},
        {"channels -1", [](IQuarnelConv10 *p) { return p->SetOutputChannels(0xFFFFFFFF); }, E_INVALIDARG},
        {"reserved 0", [](IQuarnelConv10 *p) { return p->ReservedMethod(0); }, E_NOTIMPL},
        {"reserved -1", [](IQuarnelConv10 *p) { return p->ReservedMethod(0xFFFFFFFF); }, E_NOTIMPL},
        {"stream param", [](IQuarnelConv10 *p) { return p->SetStreamParam(0xDEADBEEF); }, S_OK},
        {"bit rate", [](IQuarnelConv10 *p) { return p->SetBitRate(128000); }, S_OK},
        {"codec variant", [](IQuarnelConv10 *p) { return p->SetCodecVariant(-5); }, S_OK},
        {"tag param", [](IQuarnelConv10 *p) { return p->SetTagParam(42); }, S_OK},
        {"no factory", [](IQuarnelConv10 *p) { return p->SetHostEncoderFactory(nullptr); }, S_OK},
        {"gain for format 1", [](IQuarnelConv10 *p) { return p->SetOutputGain(TRUE, -6.0); },
         QCONV_E_GAIN_NOT_SUPPORTED},
        {"end without writer", [](IQuarnelConv10 *p) { return p->EndWriting(); }, E_FAIL},
    };
    for (const SetterCase &c : cases) {
        EXPECT_EQ(c.hrExpected, c.call(Control())) << c.pszName;
    }
}

TEST_F(ControlTest, NullPointersAndMissingInterfacesAreRefused)
{
    CPlainObject object;
    // The rows for SetEncoderObject show the order of its checks: a null object is E_POINTER even
    // with an id it does not accept, an unaccepted id with a real object is E_INVALIDARG, and an
    // accepted id whose interface the object lacks is E_NOINTERFACE. A null tag source is refused
    // here, whereas a null encoder factory is accepted in the test above.
    const SetterCase cases[] = {
        {"GetFileId", [](IQuarnelConv10 *p) { return p->GetFileId(nullptr); }, E_POINTER},
        {"GetSamplesWritten", [](IQuarnelConv10 *p) { return p->GetSamplesWritten(nullptr); }, E_POINTER},
        {"GetInputFormat rate",
         [](IQuarnelConv10 *p) {
             // Each of the three GetInputFormat rows passes exactly one null and real variables
             // for the rest, so each pointer's check is tested by itself.
             BYTE b = 0;
             return p->GetInputFormat(nullptr, &b, &b);
         },
         E_POINTER},
        {"GetInputFormat channels",
         [](IQuarnelConv10 *p) {
             DWORD dw = 0;
             BYTE b = 0;
             return p->GetInputFormat(&dw, nullptr, &b);
         },
         E_POINTER},
        {"GetInputFormat width",
         [](IQuarnelConv10 *p) {
             DWORD dw = 0;
             BYTE b = 0;
             return p->GetInputFormat(&dw, &b, nullptr);
         },
         E_POINTER},
        {"GetWriterStatus", [](IQuarnelConv10 *p) { return p->GetWriterStatus(nullptr); }, E_POINTER},
        {"GetOutputFormatValue", [](IQuarnelConv10 *p) { return p->GetOutputFormatValue(nullptr); }, E_POINTER},
        {"SetFileId", [](IQuarnelConv10 *p) { return p->SetFileId(nullptr); }, E_POINTER},
        {"GetSamplesWritten64", [](IQuarnelConv10 *p) { return p->GetSamplesWritten64(nullptr); }, E_POINTER},
        {"GetDurationMs", [](IQuarnelConv10 *p) { return p->GetDurationMs(nullptr); }, E_POINTER},
        {"SetTagPropertySource", [](IQuarnelConv10 *p) { return p->SetTagPropertySource(nullptr); }, E_POINTER},
        {"SetEncoderObject Tamo", [](IQuarnelConv10 *p) { return p->SetEncoderObject(IID_ITamoEncoder, nullptr); },
         E_POINTER},
        {"SetEncoderObject other", [](IQuarnelConv10 *p) { return p->SetEncoderObject(IID_IBaseFilter, nullptr); },
         E_POINTER},
        {"SetEncoderObject unknown id",
         [&object](IQuarnelConv10 *p) { return p->SetEncoderObject(IID_IBaseFilter, &object); }, E_INVALIDARG},
        {"SetEncoderObject without the interface",
         [&object](IQuarnelConv10 *p) { return p->SetEncoderObject(IID_IVexaWriterEx, &object); }, E_NOINTERFACE},
        {"SetTagPropertySource without the interface",
         [&object](IQuarnelConv10 *p) { return p->SetTagPropertySource(&object); }, E_NOINTERFACE},
        {"SetHostEncoderFactory without the interface",
         [&object](IQuarnelConv10 *p) { return p->SetHostEncoderFactory(&object); }, E_NOINTERFACE},
    };
    for (const SetterCase &c : cases) {
        EXPECT_EQ(c.hrExpected, c.call(Control())) << c.pszName;
    }
    // Back at the starting count, so no refused call kept a reference to the object.
    EXPECT_EQ(1u, object.m_cRef);
}

TEST_F(ControlTest, DefaultsBeforeConnection)
{
    // The high word is the format code, here 1, and the low word the codec code, here 0x10.
    EXPECT_EQ(0x00010010u, FormatValue());
    std::array<BYTE, QCONV_FILE_ID_TEXT_BYTES> fileId;
    // The buffer is filled with a value other than zero so that the loop below proves GetFileId
    // writes all of it. Without an id the text is empty and the rest is zero too.
    fileId.fill(0xCC);
    ASSERT_EQ(S_OK, Control()->GetFileId(fileId.data()));
    for (BYTE b : fileId) {
        EXPECT_EQ(0, b);
    }
    // The variables start at 0xFF so that a getter which returns S_OK without storing anything is
    // caught.
    DWORD dwStatus = 0xFF;
    DWORD dwSamples = 0xFF;
    ULONGLONG ullSamples = 0xFF;
    LONGLONG llDuration = 0xFF;
    DWORD dwRate = 0xFF;
    BYTE bChannels = 0xFF;
    BYTE bBits = 0xFF;
    EXPECT_EQ(S_OK, Control()->GetWriterStatus(&dwStatus));
    EXPECT_EQ(S_OK, Control()->GetSamplesWritten(&dwSamples));
    EXPECT_EQ(S_OK, Control()->GetSamplesWritten64(&ullSamples));
    EXPECT_EQ(S_OK, Control()->GetDurationMs(&llDuration));
    EXPECT_EQ(S_OK, Control()->GetInputFormat(&dwRate, &bChannels, &bBits));
    EXPECT_EQ(0u, dwStatus);
    EXPECT_EQ(0u, dwSamples);
    EXPECT_EQ(0u, ullSamples);
    EXPECT_EQ(0, llDuration);
    EXPECT_EQ(0u, dwRate);
    EXPECT_EQ(0, bChannels);
    EXPECT_EQ(0, bBits);
}

TEST_F(ControlTest, OutputFormatValueSelectsCodecAndChannels)
{
    // Before this call the converter has the default codec, which refused six channels in the
    // setter test; the new codec code is what lifts that limit.
    ASSERT_EQ(S_OK, Control()->SetOutputFormatValue(QCONV_FORMAT_WAVE));
    EXPECT_EQ(0x10020001u, FormatValue());
    // Codec code 1 has codec index 4: up to 8 channels.
    EXPECT_EQ(S_OK, Control()->SetOutputChannels(6));
    EXPECT_EQ(S_OK, Control()->SetOutputChannels(8));
    EXPECT_EQ(E_INVALIDARG, Control()->SetOutputChannels(9));
    // Codec code 29 has codec index 12: 1, 2 or 6 channels.
    ASSERT_EQ(S_OK, Control()->SetOutputFormatValue(QCONV_FORMAT_FLAC));
    EXPECT_EQ(S_OK, Control()->SetOutputChannels(6));
    // Four is refused although six was just accepted: the counts for this codec are a list, not a
    // range.
    EXPECT_EQ(E_INVALIDARG, Control()->SetOutputChannels(4));
}

TEST_F(ControlTest, RefusedCodecCodeKeepsTheNewFormatCodeAndTheOldCodecCode)
{
    // The value splits into format code 0x1002 and codec code 5. The format code is stored before
    // the codec code is refused, so the old 0x10 stays beside it and the value reads 0x10020010. A
    // caller that gets E_INVALIDARG therefore cannot assume that nothing changed.
    EXPECT_EQ(E_INVALIDARG, Control()->SetOutputFormatValue(0x10020005));
    EXPECT_EQ(0x10020010u, FormatValue());
    // The format code stored is the one the gain step checks.
    EXPECT_EQ(S_OK, Control()->SetOutputGain(TRUE, -6.0));
    // A second call with a codec code that is accepted replaces the mixed value left by the
    // refused one.
    EXPECT_EQ(S_OK, Control()->SetOutputFormatValue(0x10020001));
    EXPECT_EQ(0x10020001u, FormatValue());
}

TEST_F(ControlTest, GainIsAcceptedOnlyForTheTwoPcmFormatCodes)
{
    struct Case {
        DWORD dwFormat;
        HRESULT hrExpected;
    };
    // Format codes 0x1002 and 0x1001 take a gain; the FLAC value and format code 6 do not.
    const Case cases[] = {{0x10020001, S_OK},
                          {QCONV_FORMAT_VALUE(0x1001, 1), S_OK},
                          {QCONV_FORMAT_FLAC, QCONV_E_GAIN_NOT_SUPPORTED},
                          {QCONV_FORMAT_VALUE(6, 16), QCONV_E_GAIN_NOT_SUPPORTED}};
    for (const Case &c : cases) {
        // The pin may refuse the codec code of an unlisted format; the format code is stored anyway.
        Control()->SetOutputFormatValue(c.dwFormat);
        EXPECT_EQ(c.hrExpected, Control()->SetOutputGain(TRUE, -6.0)) << std::hex << c.dwFormat;
        // The format is checked even when the first argument is FALSE, so turning the gain off is
        // refused for the same formats as turning it on.
        EXPECT_EQ(c.hrExpected, Control()->SetOutputGain(FALSE, 3.0)) << std::hex << c.dwFormat;
    }
}

TEST_F(ControlTest, FileIdIsKeptAsUpperCaseHexText)
{
    std::array<BYTE, QCONV_FILE_ID_BYTES> id{};
    id[0] = 0x00;
    id[1] = 0xAB;
    id[2] = 0x0F;
    for (size_t i = 3; i < id.size(); ++i) {
        // The cast keeps the low byte: i = 3 gives 0x3C and i = 4 gives 0x4C, while i = 16 gives
        // 0x10C, stored as 0x0C. The last of the 20 bytes, i = 19, is 0x13C and so 0x3C again,
        // which the final check looks for.
        id[i] = static_cast<BYTE>(0x10 * i + 0x0C);
    }
    ASSERT_EQ(S_OK, Control()->SetFileId(id.data()));
    std::array<char, QCONV_FILE_ID_TEXT_BYTES> text;
    // Filled with a visible character so that the terminator found at index 40 must have been
    // written by GetFileId.
    text.fill('x');
    ASSERT_EQ(S_OK, Control()->GetFileId(reinterpret_cast<BYTE *>(text.data())));
    // The bytes 00 and 0F keep their leading zeros, so each byte takes two characters and 20 bytes
    // make 40. The zero byte at the front must not end the text early.
    EXPECT_EQ(0, std::strncmp(text.data(), "00AB0F3C4C", 10));
    EXPECT_EQ('\0', text[40]);
    EXPECT_EQ(40u, std::strlen(text.data()));
    // Lower-case letters are missing from the allowed set, so this also fails when the digits are
    // not upper case.
    EXPECT_EQ(std::string::npos, std::string(text.data()).find_first_not_of("0123456789ABCDEF"));
    EXPECT_EQ("3C", std::string(text.data() + 38, 2));
}

} // namespace
