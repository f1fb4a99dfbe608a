// The batch page of the paletted dialog: the host's further documents, split
// into those not to be converted ("ListFrom") and those to be converted
// ("ListTo"), moved between the two by four commands. The choice is kept in
// the host's own list (each entry's state), which the page never grows,
// shrinks or reorders.
#pragma once

#include "binding/datasource_templates.h"
#include "platform/uiframework/xmlcontainer.h"
#include "platform/xml/wxml.h"

struct BatchDocEntry;

class PalettedBatchPageDS : public DataSource<PalettedBatchPageDS> {
public:
    static constexpr const wchar_t* kDataSourceName = L"PalettedBatchPageDS";

    ~PalettedBatchPageDS() override = default;

    void FillDataSourceMap();

    // Binds the page to the host's list (null: none) and fills the two lists
    // and the preview items (the documents selected when the dialog opens).
    void Bind(BatchDocEntry* documents);
    // Fills "ListFrom" and "ListTo" from the list; expects both empty.
    void RebuildLists();

    WXmlNode GetPreviewImageItems() const { return previewItems_.GetNode().Clone(true); }
    WXmlNode GetSelectedPreviewItem() const { return selectedPreview_.Clone(true); }
    void SetSelectedPreviewItem(const WXmlNode& item);
    WXmlNode GetListFrom() const { return listFrom_.GetNode().Clone(true); }
    WXmlNode GetSelectedListFromItem() const { return selectedFrom_.Clone(true); }
    void SetSelectedListFromItem(const WXmlNode& item);
    WXmlNode GetListTo() const { return listTo_.GetNode().Clone(true); }
    WXmlNode GetSelectedListToItem() const { return selectedTo_.Clone(true); }
    void SetSelectedListToItem(const WXmlNode& item);
    int GetIsAddEnabled() const { return selectedFrom_.IsValid() ? 1 : 0; }
    int GetIsAddAllEnabled() const;
    int GetIsRemoveEnabled() const;
    int GetIsRemoveAllEnabled() const;

    void OnAdd();
    void OnAddAll();
    void OnRemove();
    void OnRemoveAll();

    BatchDocEntry* Documents() const { return documents_; }

protected:
    friend class DataSource<PalettedBatchPageDS>;
    PalettedBatchPageDS();

private:
    bool SetSelection(WXmlNode& held, const WXmlNode& item);
    // The first entry named `text` (ignoring case) in state `from` gets state `to`.
    void MoveNamed(const WXmlNode& selected, int from, int to);
    void MoveAll(int to);
    void Refresh(bool addList);

    WXmlDoc doc_;
    WXmlNode selectedFrom_;
    WXmlNode selectedTo_;
    WXmlNode selectedPreview_;
    XmlContainer listFrom_;
    XmlContainer listTo_;
    XmlContainer previewItems_;
    BatchDocEntry* documents_ = nullptr;
};
