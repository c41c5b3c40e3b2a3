// The registry's key tree in memory and its text form on disk.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <qrt/registry.h>

struct RegValue {
    std::u16string name;
    DWORD type;
    std::vector<BYTE> data;
};

// A key: its name as given at creation, and its subkeys and values, each
// indexed by the case-folded name so that lookups ignore case.
struct RegKeyNode {
    std::u16string name;
    std::map<std::u16string, std::unique_ptr<RegKeyNode>> subkeys;
    std::map<std::u16string, RegValue> values;

    RegKeyNode *FindSubkey(std::u16string_view keyName) const;
    RegKeyNode &AddSubkey(std::u16string_view keyName);
    const RegValue *FindValue(std::u16string_view valueName) const;
};

// Names compare without regard to case: ASCII and Latin-1 letters fold to lower case.
std::u16string FoldName(std::u16string_view name);

// The tree with its three roots, empty.
std::unique_ptr<RegKeyNode> NewRegistryTree();

// A deep copy of a tree.
std::unique_ptr<RegKeyNode> CloneRegistryTree(const RegKeyNode &tree);

// The text form: a header line, then one line per key ("K path") followed by
// one line per value ("V name type hex-data"), then an end line.
std::string SerializeRegistry(const RegKeyNode &tree);
// NULL when the text is not a whole registry.
std::unique_ptr<RegKeyNode> ParseRegistry(std::string_view text);
