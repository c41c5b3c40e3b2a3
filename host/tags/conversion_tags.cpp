/*
 * Collects the tags of one conversion and packs the part the converter takes. ConversionTags
 * starts from the input's own tags or the fallback strings and then applies the --tag arguments,
 * so these win over both. The resulting set can be checked with FieldNotUtf8 before
 * CreateTagPropertySource converts its texts to UTF-16, where a bad text gives only an error code
 * and no field name.
 */
#include "host/tags/conversion_tags.h"

#include <qrt/com_ptr.h>
#include <qrt/strings.h>

#include <algorithm>
#include <set>

#include "host/io/utf8_text.h"
#include "host/tags/number_totals.h"
#include "host/tags/private_fields.h"
#include "host/tags/tag_keys.h"
#include "host/tags/tag_property_source.h"
#include "host/tags/tag_reader.h"

namespace {

constexpr int kFrontCover = 3;

// Keys for which FieldNameOfKey has no name are dropped, and so is a stored file identifier, so
// the input's own is not carried over as a tag. A key that comes twice adds a value each time.
CTagSet FallbackTags(const std::vector<std::pair<std::string, std::string>> &fallback)
{
    CTagSet tags;
    for (const auto &[key, value] : fallback) {
        const std::string name = FieldNameOfKey(key);
        if (!name.empty() && !IsFileIdField(name)) {
            tags.Add(name, value);
        }
    }
    JoinNumberTotals(tags);
    return tags;
}

// --tag KEY=VALUE in order: the first of a key replaces what the input holds
// under it, each adds a value, and an empty one removes the values so far.
void ApplyTagArguments(const std::vector<CTagArgument> &arguments, CTagSet &tags)
{
    // Holds field names, not keys as typed, so two spellings of one field count as the same. With
    // X in the input, artist=A then artist=B gives A and B: only the first erases X.
    std::set<std::string> given;
    for (const CTagArgument &argument : arguments) {
        const std::string name = FieldNameOfKey(argument.key);
        if (given.insert(name).second || argument.value.empty()) {
            tags.fields.erase(name);
        }
        tags.Add(name, argument.value);
    }
    JoinNumberTotals(tags);
}

// The result points into tags, so it holds only while the set lives and its pictures are
// unchanged; null when there are none.
const CTagPicture *ContractPicture(const CTagSet &tags)
{
    const auto front = std::find_if(tags.pictures.begin(), tags.pictures.end(),
                                    [](const CTagPicture &picture) { return picture.nType == kFrontCover; });
    return front != tags.pictures.end() ? &*front : tags.pictures.empty() ? nullptr : &tags.pictures.front();
}

} // namespace

CTagSet ConversionTags(CInputFile &input, const std::string &name,
                       const std::vector<std::pair<std::string, std::string>> &fallback, const CConvertOptions &options)
{
    CTagSet tags;
    // With --no-tags neither the input nor the fallback is used, but the --tag arguments below
    // still apply to the empty set. The fallback replaces the whole set, and only when reading
    // fails.
    if (!options.bNoTags && !ReadInputTags(input, name == "-" ? std::string() : name, tags)) {
        tags = FallbackTags(fallback);
    }
    ApplyTagArguments(options.tags, tags);
    return tags;
}

std::string FieldNotUtf8(const CTagSet &tags)
{
    for (const auto &[name, values] : tags.fields) {
        if (!std::all_of(values.begin(), values.end(), IsValidUtf8)) {
            return name;
        }
    }
    for (const CTagPicture &picture : tags.pictures) {
        // A bad MIME type is reported under the same name as a bad description.
        if (!IsValidUtf8(picture.description) || !IsValidUtf8(picture.mime)) {
            return "picture description";
        }
    }
    return {};
}

HRESULT CreateTagPropertySource(const CTagSet &tags, ITagProperties **ppSource)
{
    *ppSource = nullptr;
    // The smart pointer holds the reference until Detach, so a return on a bad text releases the
    // object, and the caller's pointer stays null.
    CComPtr<ITagProperties> pSource = CComPtr<ITagProperties>::Attach(CTagPropertySource::Create());
    if (!pSource) {
        return E_OUTOFMEMORY;
    }
    auto *pTags = static_cast<CTagPropertySource *>(pSource.Get());
    for (const CContractField &field : ContractFields()) {
        std::u16string text;
        if (!qrt::Utf8ToUtf16(tags.First(field.pszName), text)) {
            return E_INVALIDARG;
        }
        pTags->SetText(field.dwId, text);
    }
    if (const CTagPicture *pPicture = ContractPicture(tags)) {
        const auto &data = pPicture->data;
        // Built from a range, the string keeps zero bytes in the image.
        pTags->SetPicture(qrt::ToUtf16(pPicture->mime), std::string(data.begin(), data.end()));
    }
    *ppSource = pSource.Detach();
    return S_OK;
}
