#include "host/tags/conversion_tags.h"

#include <qrt/strings.h>

#include <qrt/com_ptr.h>
#include "host/options/output_formats.h"
#include "host/tags/tag_property_ids.h"
#include "host/tags/tag_property_source.h"
#include "host/tags/tag_reader.h"

CTagSet ConversionTags(CInputFile &input, const std::string &name,
                       const std::vector<std::pair<std::string, std::string>> &fallback, const CConvertOptions &options)
{
    CTagSet tags;
    if (!options.noTags && !ReadInputTags(input, name == "-" ? std::string() : name, tags)) {
        for (const auto &[key, value] : fallback) {
            tags.Set(key, value);
        }
    }
    for (const CTagArgument &tag : options.tags) {
        tags.Set(tag.key, tag.value);
    }
    return tags;
}

HRESULT CreateTagPropertySource(const CTagSet &tags, ITagProperties **ppSource, std::string &badKey)
{
    *ppSource = nullptr;
    CComPtr<ITagProperties> pSource = CComPtr<ITagProperties>::Attach(CTagPropertySource::Create());
    if (!pSource) {
        return E_OUTOFMEMORY;
    }
    auto *pTags = static_cast<CTagPropertySource *>(pSource.Get());
    for (const auto &[key, value] : tags.texts) {
        std::u16string text;
        if (!qrt::Utf8ToUtf16(value, text)) {
            badKey = key;
            return E_INVALIDARG;
        }
        pTags->SetText(*TagPropertyId(key), text);
    }
    if (tags.picture) {
        const auto &data = tags.picture->data;
        pTags->SetPicture(qrt::ToUtf16(tags.picture->mime), std::string(data.begin(), data.end()));
    }
    *ppSource = pSource.Detach();
    return S_OK;
}
