// SPDX-License-Identifier: MIT
#include "vcl/menus.h"

#include "vcl/backend.h"

namespace vcl {
namespace {

// Constructs the item with `owner` passed to its constructor and fills in name, caption and
// handler; the caller still has to put the returned item into its own Items list.
TMenuItem* NewItem(TComponent* owner, const AnsiString& name, const AnsiString& caption, TNotifyEvent onClick) {
    auto* item = new TMenuItem(owner);
    item->Name = name;
    item->Caption = caption;
    item->OnClick = std::move(onClick);
    return item;
}

}  // namespace

void TMenuItem::Click() {
    if (OnClick) OnClick(this);
}

TMenuItem* TMenuItem::Add(const AnsiString& name, const AnsiString& caption, TNotifyEvent onClick) {
    Items.push_back(NewItem(this, name, caption, std::move(onClick)));
    return Items.back();
}

// The list is swapped out before anything is deleted, so Items is already empty while each child
// is destroyed and no code running during a deletion can reach a deleted sibling through it.
void TMenuItem::Clear() {
    std::vector<TMenuItem*> items;
    items.swap(Items);
    for (TMenuItem* item : items) delete item;
}

TMenuItem* TPopupMenu::Add(const AnsiString& name, const AnsiString& caption, TNotifyEvent onClick) {
    Items.push_back(NewItem(this, name, caption, std::move(onClick)));
    return Items.back();
}

void TPopupMenu::Popup(int x, int y) {
    // TrackPopup yields the chosen item or null; only a real choice runs that item's Click and so
    // its OnClick.
    if (TMenuItem* chosen = CurrentBackend().TrackPopup(*this, x, y)) chosen->Click();
}

}  // namespace vcl
