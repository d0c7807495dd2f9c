// SPDX-License-Identifier: MIT
// Pop-up menus, whose items may hold a submenu of their own.
#pragma once

#include "vcl/controls.h"

namespace vcl {

class TMenuItem : public TComponent {
public:
    using TComponent::TComponent;
    AnsiString Caption;
    TNotifyEvent OnClick;
    bool Checked = false;
    bool Enabled = true;
    bool Visible = true;  // a hidden item is not in the menu shown
    int Tag = 0;
    // The submenu: an item with items opens them instead of being clicked.
    std::vector<TMenuItem*> Items;

    bool IsSeparator() const { return Caption == "-"; }
    void Click();
    // Adds an item to the submenu, owned by this item.
    TMenuItem* Add(const AnsiString& name, const AnsiString& caption, TNotifyEvent onClick = {});
    // Empties the submenu.
    void Clear();
};

class TPopupMenu : public TComponent {
public:
    using TComponent::TComponent;
    std::vector<TMenuItem*> Items;
    bool AutoPopup = true;
    // Adds an item owned by this menu.
    TMenuItem* Add(const AnsiString& name, const AnsiString& caption, TNotifyEvent onClick = {});
    // Modal: returns after the user picked an item, whose OnClick then runs,
    // or dismissed the menu. The point is in screen coordinates.
    void Popup(int x, int y);
};

}  // namespace vcl
