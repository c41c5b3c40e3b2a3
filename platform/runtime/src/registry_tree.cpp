// The registry's key tree and its text form.
#include "registry_tree.h"

#include <qrt/strings.h>

namespace {

// Converts the key tree to and from line-based text and provides the case-insensitive lookups on
// it. SerializeRegistry walks the tree through AppendKey, parents before children, and
// ParseRegistry rebuilds it by attaching each value line to the key line last seen. AppendEscaped
// and Unescape are inverses, which keeps spaces, backslashes and line breaks inside names from
// being taken for separators. Both maps of a node are indexed by FoldName, so an entry must be
// stored under the folded form of its name to be found.
constexpr std::string_view kHeader = "quarnel-registry 1";
constexpr std::string_view kEnd = "end";
constexpr std::u16string_view kRootNames[] = {u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE"};

// Names are written as UTF-8 with spaces, separators and controls percent-escaped;
// the default value's empty name is written as "@".
bool NeedsEscape(unsigned char c) { return c <= 0x20 || c == 0x7F || c == '%' || c == '@' || c == '\\'; }

// "My Key" becomes "My%20Key". A name that is really "@" becomes "%40", which keeps it apart from
// the empty name. Bytes of 0x80 and above pass through unchanged.
void AppendEscaped(std::u16string_view name, std::string &out)
{
    if (name.empty()) {
        out += '@';
        return;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char c : qrt::ToUtf8(name)) {
        const auto u = static_cast<unsigned char>(c);
        if (NeedsEscape(u)) {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
        } else {
            out += c;
        }
    }
}

// Only lower-case digits are accepted, matching what the writer produces; -1 marks anything else.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Reads the digits at i and i + 1, so "4f" gives 4 * 16 + 15 = 79. On failure byte is left
// untouched.
bool DecodeHexPair(std::string_view text, size_t i, unsigned char &byte)
{
    if (i + 1 >= text.size()) {
        return false;
    }
    const int hi = HexDigit(text[i]);
    const int lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) {
        return false;
    }
    byte = static_cast<unsigned char>(hi * 16 + lo);
    return true;
}

bool Unescape(std::string_view text, std::u16string &name)
{
    if (text == "@") {
        name.clear();
        return true;
    }
    std::string utf8;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte == '%') {
            if (!DecodeHexPair(text, i + 1, byte)) {
                return false;
            }
            // With the loop's own step this passes the whole escape: in "a%20b" the "%" is at 1, i
            // becomes 3, and the next round reads "b" at 4.
            i += 2;
        }
        utf8 += static_cast<char>(byte);
    }
    return !utf8.empty() && qrt::Utf8ToUtf16(utf8, name);
}

void AppendKey(const RegKeyNode &key, const std::string &path, std::string &out)
{
    out += "K ";
    out += path;
    out += '\n';
    static constexpr char kHex[] = "0123456789abcdef";
    // Values come before subkeys because the parser gives a value line to the latest key line.
    // Type 4 with bytes 01 00 under "Size" is written as "V Size 4 0100".
    for (const auto &[folded, value] : key.values) {
        out += "V ";
        AppendEscaped(value.name, out);
        out += ' ';
        out += std::to_string(value.type);
        out += ' ';
        for (const BYTE b : value.data) {
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        }
        out += '\n';
    }
    for (const auto &[folded, subkey] : key.subkeys) {
        std::string subPath = path;
        subPath += '\\';
        AppendEscaped(subkey->name, subPath);
        AppendKey(*subkey, subPath, out);
    }
}

// Empty fields are kept, so a value without data, "V x 1 ", still has its third field. The views
// point into line and must not outlive its text.
std::vector<std::string_view> SplitFields(std::string_view line, char separator)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t end = line.find(separator, start);
        fields.push_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            return fields;
        }
        start = end + 1;
    }
}

// Creates the key named by an escaped path below the tree's top; NULL for a bad path.
RegKeyNode *ParseKeyLine(RegKeyNode &tree, std::string_view path)
{
    RegKeyNode *key = &tree;
    for (const std::string_view escaped : SplitFields(path, '\\')) {
        std::u16string name;
        // Unescape accepts "@" as an empty name, which is valid for a value but not for a key.
        if (!Unescape(escaped, name) || name.empty()) {
            return nullptr;
        }
        // The first component must be an existing root; AddSubkey would otherwise create a new
        // one. Below the root, missing keys are created and existing ones reused.
        if (key == &tree && key->FindSubkey(name) == nullptr) {
            return nullptr;
        }
        key = &key->AddSubkey(name);
    }
    return key;
}

bool ParseValueLine(RegKeyNode &key, std::string_view line)
{
    const std::vector<std::string_view> fields = SplitFields(line, ' ');
    if (fields.size() != 3 || fields[1].empty() || fields[2].size() % 2 != 0) {
        return false;
    }
    RegValue value{};
    if (!Unescape(fields[0], value.name)) {
        return false;
    }
    for (const char c : fields[1]) {
        if (c < '0' || c > '9' || value.type > (UINT32_MAX - 9) / 10) {
            return false;
        }
        value.type = value.type * 10 + static_cast<DWORD>(c - '0');
    }
    value.data.resize(fields[2].size() / 2);
    for (size_t i = 0; i < value.data.size(); ++i) {
        if (!DecodeHexPair(fields[2], 2 * i, value.data[i])) {
            return false;
        }
    }
    // std::move is only a cast, so FoldName still sees the name before the assignment moves it. A
    // later line whose name folds the same replaces the earlier value.
    key.values[FoldName(value.name)] = std::move(value);
    return true;
}

} // namespace

std::u16string FoldName(std::u16string_view name)
{
    std::u16string folded(name);
    for (char16_t &c : folded) {
        // 0xD7 is the multiplication sign, not a letter. 0xC9 folds to 0xE9; characters outside
        // these ranges stay as they are.
        if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
            c = static_cast<char16_t>(c + 0x20);
        }
    }
    return folded;
}

RegKeyNode *RegKeyNode::FindSubkey(std::u16string_view keyName) const
{
    const auto it = subkeys.find(FoldName(keyName));
    return it == subkeys.end() ? nullptr : it->second.get();
}

// An existing key keeps its first spelling: adding "FOO" after "Foo" returns the key still named
// "Foo".
RegKeyNode &RegKeyNode::AddSubkey(std::u16string_view keyName)
{
    std::unique_ptr<RegKeyNode> &slot = subkeys[FoldName(keyName)];
    if (!slot) {
        slot = std::make_unique<RegKeyNode>();
        slot->name = keyName;
    }
    return *slot;
}

const RegValue *RegKeyNode::FindValue(std::u16string_view valueName) const
{
    const auto it = values.find(FoldName(valueName));
    return it == values.end() ? nullptr : &it->second;
}

std::unique_ptr<RegKeyNode> NewRegistryTree()
{
    auto tree = std::make_unique<RegKeyNode>();
    for (const std::u16string_view root : kRootNames) {
        tree->AddSubkey(root);
    }
    return tree;
}

// Subkeys are held by unique_ptr, so each level is cloned recursively; the folded index is copied,
// not computed again.
std::unique_ptr<RegKeyNode> CloneRegistryTree(const RegKeyNode &tree)
{
    auto copy = std::make_unique<RegKeyNode>();
    copy->name = tree.name;
    copy->values = tree.values;
    for (const auto &[folded, subkey] : tree.subkeys) {
        copy->subkeys.emplace(folded, CloneRegistryTree(*subkey));
    }
    return copy;
}

std::string SerializeRegistry(const RegKeyNode &tree)
{
    std::string out(kHeader);
    out += '\n';
    // The top node only holds the roots: its own name and values are not written.
    for (const auto &[folded, root] : tree.subkeys) {
        std::string path;
        AppendEscaped(root->name, path);
        AppendKey(*root, path, out);
    }
    out += kEnd;
    out += '\n';
    return out;
}

std::unique_ptr<RegKeyNode> ParseRegistry(std::string_view text)
{
    std::vector<std::string_view> lines = SplitFields(text, '\n');
    // The final line break yields an empty last piece, so the shortest valid text has three:
    // header, end line and "". Text cut off before the end line is rejected.
    if (lines.size() < 3 || lines.front() != kHeader || !lines.back().empty() || lines[lines.size() - 2] != kEnd) {
        return nullptr;
    }
    auto tree = NewRegistryTree();
    RegKeyNode *current = nullptr;
    // The bound leaves out the end line and the empty piece: with one key line there are 4 pieces
    // and only i = 1 runs.
    for (size_t i = 1; i + 2 < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.substr(0, 2) == "K ") {
            current = ParseKeyLine(*tree, line.substr(2));
        } else if (line.substr(0, 2) != "V " || current == nullptr || !ParseValueLine(*current, line.substr(2))) {
            return nullptr;
        }
        // Catches a key line that ParseKeyLine refused.
        if (current == nullptr) {
            return nullptr;
        }
    }
    return tree;
}
