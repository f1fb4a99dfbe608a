/*
 * Keeps two lists of documents, those available and those chosen for a batch, and moves entries
 * between them. The caller's linked list is the real data: a command changes the state of its
 * entries, and Refresh then rebuilds the XML lists from it and notifies the listeners. State 0
 * puts a document in the first list and a nonzero state in the second; the move commands leave
 * state 2 alone. Bind has to supply the documents before the lists show anything, and the entries
 * must outlive their use here.
 */
#include "dialogs/paletted/batch_page.h"

#include <cwchar>

#include "binding/properties.h"
#include "platform/imaging/imaging.h"
#include "platform/win32/casefold.h"

namespace {

constexpr const wchar_t* kEnablement = L"IsAddEnabled,IsAddAllEnabled,IsRemoveEnabled,IsRemoveAllEnabled";

// The entry's name, never read past its field even without a terminator.
std::wstring_view NameOf(const BatchDocEntry& entry) {
    return std::wstring_view(entry.name, wcsnlen(entry.name, BatchDocEntry::kNameLength));
}

void AddDocument(XmlContainer& list, const BatchDocEntry& entry) {
    // The copy supplies the terminator that c_str needs, which the entry's own field may lack.
    const VtlStringT name(NameOf(entry));
    XmlItem item = list.CreateItem(name.c_str());
    item.Attribute(L"text").SetString(name.str());
}

// Items of one list, searched from that list's own node.
size_t CountItems(const XmlContainer& list) {
    return list.GetNode().GetNodes(WXPath(L".//itemData")).GetCount();
}

} // namespace

// The containers are first tied to the document and get their real nodes in the body, once the XML
// is loaded and a root exists.
PalettedBatchPageDS::PalettedBatchPageDS()
    : doc_(false), listFrom_(doc_), listTo_(doc_), previewItems_(doc_) {
    doc_.LoadFromString(L"<PalettedBatchPageDS/>");
    WXmlNode root = doc_.GetRootNode();
    listFrom_ = root.CreateChild(L"container");
    listTo_ = root.CreateChild(L"container");
    previewItems_ = root.CreateChild(L"container");
}

void PalettedBatchPageDS::FillDataSourceMap() {
    using DS = PalettedBatchPageDS;
    AddReadOnlyMemberProperty(this, this, L"PreviewImageItems", &DS::GetPreviewImageItems);
    AddMemberProperty(this, this, L"SelectedPreviewItem", &DS::GetSelectedPreviewItem,
                      &DS::SetSelectedPreviewItem);
    AddReadOnlyMemberProperty(this, this, L"ListFrom", &DS::GetListFrom);
    AddMemberProperty(this, this, L"SelectedListFromItem", &DS::GetSelectedListFromItem,
                      &DS::SetSelectedListFromItem);
    AddReadOnlyMemberProperty(this, this, L"ListTo", &DS::GetListTo);
    AddMemberProperty(this, this, L"SelectedListToItem", &DS::GetSelectedListToItem,
                      &DS::SetSelectedListToItem);
    AddReadOnlyMemberProperty(this, this, L"IsAddEnabled", &DS::GetIsAddEnabled);
    AddReadOnlyMemberProperty(this, this, L"IsAddAllEnabled", &DS::GetIsAddAllEnabled);
    AddReadOnlyMemberProperty(this, this, L"IsRemoveEnabled", &DS::GetIsRemoveEnabled);
    AddReadOnlyMemberProperty(this, this, L"IsRemoveAllEnabled", &DS::GetIsRemoveAllEnabled);
    AddMemberCommand(this, this, L"OnAdd", &DS::OnAdd);
    AddMemberCommand(this, this, L"OnAddAll", &DS::OnAddAll);
    AddMemberCommand(this, this, L"OnRemove", &DS::OnRemove);
    AddMemberCommand(this, this, L"OnRemoveAll", &DS::OnRemoveAll);
}

// May be called again with other documents: lists and selections are emptied before they are
// filled. The preview items are built only here, so later moves between the lists do not change
// them.
void PalettedBatchPageDS::Bind(BatchDocEntry* documents) {
    documents_ = documents;
    listFrom_.RemoveAllChildren();
    listTo_.RemoveAllChildren();
    previewItems_.RemoveAllChildren();
    selectedFrom_ = selectedTo_ = selectedPreview_ = WXmlNode();
    RebuildLists();
    for (const BatchDocEntry* e = documents_; e; e = e->next)
        if (e->state != 0) AddDocument(previewItems_, *e);
    // Preselects the first chosen document; with none chosen the preview selection stays invalid.
    WXmlNode first = previewItems_.GetNode().GetNode(WXPath(L".//itemData"));
    if (first.IsValid()) selectedPreview_ = first.Clone(true);
}

// Only appends, so callers must empty both lists first or the entries would appear twice.
void PalettedBatchPageDS::RebuildLists() {
    for (const BatchDocEntry* e = documents_; e; e = e->next)
        AddDocument(e->state != 0 ? listTo_ : listFrom_, *e);
}

// Returns true only when the selection changed, so the setters do not announce needlessly. An
// invalid item is ignored and does not clear the selection.
bool PalettedBatchPageDS::SetSelection(WXmlNode& held, const WXmlNode& item) {
    if (!item.IsValid() || item == held) return false;
    // A deep copy keeps the selection readable after Refresh has removed the original node from
    // its list.
    held = item.Clone(true);
    return true;
}

void PalettedBatchPageDS::SetSelectedPreviewItem(const WXmlNode& item) {
    if (SetSelection(selectedPreview_, item)) UpdateListeners(L"SelectedPreviewItem");
}

void PalettedBatchPageDS::SetSelectedListFromItem(const WXmlNode& item) {
    if (SetSelection(selectedFrom_, item))
        UpdateListeners(L"SelectedListFromItem,IsAddEnabled,IsAddAllEnabled");
}

void PalettedBatchPageDS::SetSelectedListToItem(const WXmlNode& item) {
    if (SetSelection(selectedTo_, item))
        UpdateListeners(L"SelectedListToItem,IsRemoveEnabled,IsRemoveAllEnabled");
}

int PalettedBatchPageDS::GetIsAddAllEnabled() const {
    return CountItems(listFrom_) >= 1 ? 1 : 0;
}

// A selected document whose text starts with an asterisk cannot be removed: "*Plan" gives 0 and
// "Plan" gives 1. The empty test comes first so that [0] is not read from an empty text.
int PalettedBatchPageDS::GetIsRemoveEnabled() const {
    if (!selectedTo_.IsValid()) return 0;
    const VtlStringT text = selectedTo_.Attribute(L"text").GetString();
    return text.str().empty() || text.str()[0] != L'*' ? 1 : 0;
}

int PalettedBatchPageDS::GetIsRemoveAllEnabled() const {
    // Needs at least two items, so a single document in the list leaves the command disabled.
    return CountItems(listTo_) > 1 ? 1 : 0;
}

// Finds the entry by name, ignoring case, among those in the from state. If two such entries share
// a name, only the first in list order moves; if none matches, nothing changes.
void PalettedBatchPageDS::MoveNamed(const WXmlNode& selected, int from, int to) {
    const VtlStringT text = selected.Attribute(L"text").GetString();
    for (BatchDocEntry* e = documents_; e; e = e->next) {
        if (e->state == from && Win32Detail::EqualNoCase(NameOf(*e), text.str())) {
            e->state = to;
            break;
        }
    }
}

void PalettedBatchPageDS::MoveAll(int to) {
    // Entries in state 2 keep it, so they stay in the second list even after OnRemoveAll.
    for (BatchDocEntry* e = documents_; e; e = e->next)
        if (e->state != 2) e->state = to;
}

// Clears only the selection of the list that was moved from: true for the available list, false
// for the chosen one. The selection in the other list is kept.
void PalettedBatchPageDS::Refresh(bool addList) {
    listFrom_.RemoveAllChildren();
    listTo_.RemoveAllChildren();
    (addList ? selectedFrom_ : selectedTo_) = WXmlNode();
    RebuildLists();
    UpdateListeners(L"ListFrom,ListTo,SelectedListFromItem,SelectedListToItem");
    // Announced after the rebuild, because the enabled flags are worked out from the new item
    // counts and selections.
    UpdateListeners(kEnablement);
}

// Moves from state 0 to 1; OnRemove is the reverse. Neither can match an entry in state 2.
void PalettedBatchPageDS::OnAdd() {
    if (!selectedFrom_.IsValid()) return;
    MoveNamed(selectedFrom_, 0, 1);
    Refresh(true);
}

void PalettedBatchPageDS::OnAddAll() {
    MoveAll(1);
    Refresh(true);
}

void PalettedBatchPageDS::OnRemove() {
    if (!selectedTo_.IsValid()) return;
    MoveNamed(selectedTo_, 1, 0);
    Refresh(false);
}

void PalettedBatchPageDS::OnRemoveAll() {
    MoveAll(0);
    Refresh(false);
}
